// Finding and loading the platform's web-view module, relative to the executable: beside it in
// the build tree, in the package's private library folder once installed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform.hpp"
#include "result.hpp"

namespace veltrim {

// The module's candidate paths for an executable at `executable`, in the order they are tried:
// the executable's own folder, then `installed_dir` (the private library folder, relative to
// the folder of the installed executable). None for an executable path that is not absolute.
std::vector<std::filesystem::path> webview_module_candidates(const std::filesystem::path& executable,
                                                             const std::filesystem::path& installed_dir);

// Loads the first candidate that exists (the first one when none does) and asks it for its
// backend. NotFound: the module, or a library it needs, cannot be loaded (the loader's own words);
// Setup: nowhere to look, or a file that is not this build's module. The module stays loaded for
// the rest of the process.
Result<const platform::Backend*> load_webview_module(const std::vector<std::filesystem::path>& candidates);

// The running executable's own path (from /proc/self/exe); empty when it cannot be told.
std::filesystem::path executable_path();

}  // namespace veltrim
