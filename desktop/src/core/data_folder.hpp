// The folder where the web view keeps the front end's local storage: it must be usable before
// the window is built, or everything the page stores would be lost without a word.
#pragma once

#include <filesystem>
#include <string>

#include "result.hpp"

namespace veltrim {

// Creates the folder with its missing parents (mode 0700, as the user's data folders are made)
// and makes sure a file can be created and written in it; the probe file is removed again. A
// folder on a full disk counts as usable (nothing it holds is lost by showing it).
// Success when the folder is usable, otherwise Io with a text naming the folder and the reason
// ("cannot use the data folder <folder>: <reason>").
Result<void> prepare_data_folder(const std::filesystem::path& folder);

}  // namespace veltrim
