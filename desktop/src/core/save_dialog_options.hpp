// The options the page gives the save dialog, read from the command's arguments.
#pragma once

#include <string>
#include <vector>

#include "bridge_message.hpp"
#include "json.hpp"
#include "result.hpp"

namespace veltrim::platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};
struct SaveDialogOptions {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

// The `options` argument of the save dialog; missing fields stay empty. Invalid ("invalid save
// dialog options") when a field has the wrong type.
Result<SaveDialogOptions> parse_save_options(const json::Value& args);

}  // namespace veltrim::platform
