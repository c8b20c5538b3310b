// Finding and loading the platform's web-view module, relative to the executable: beside it in
// the build tree, in the package's private library folder once installed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform.hpp"

namespace veltrim {

// The module's candidate paths for an executable at `executable`, in the order they are tried:
// the executable's own folder, then `installed_dir` (the private library folder, relative to
// the folder of the installed executable).
std::vector<std::filesystem::path> webview_module_candidates(const std::filesystem::path& executable,
                                                             const std::filesystem::path& installed_dir);

struct LoadedBackend {
    const platform::Backend* backend = nullptr;  // none when loading failed
    std::string error;                           // why, for the start-up failure's message
};

// Loads the first candidate that exists (the first one when none does) and asks it for its
// backend. The module stays loaded for the rest of the process.
LoadedBackend load_webview_module(const std::vector<std::filesystem::path>& candidates);

// The running executable's own path (from /proc/self/exe); empty when it cannot be told.
std::filesystem::path executable_path();

}  // namespace veltrim
