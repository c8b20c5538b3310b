#include "save_dialog_options.hpp"

namespace veltrim::platform {

namespace {

Error invalid_options() { return make_error(ErrorKind::Invalid, "invalid save dialog options"); }

// A text field of the options; empty when missing or null, none when it is not a text.
std::optional<std::string> text(const json::Value& holder, std::string_view key) {
    const json::Value* v = json::find(holder, key);
    if (!v || v->is_null()) return std::string();
    if (!v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace

Result<SaveDialogOptions> parse_save_options(const json::Value& args) {
    SaveDialogOptions out;
    const json::Value* options = json::find(args, "options");
    if (!options || options->is_null()) return out;
    if (!options->is_object()) return invalid_options();
    auto title = text(*options, "title");
    auto default_path = text(*options, "defaultPath");
    if (!title || !default_path) return invalid_options();
    out.title = std::move(*title);
    out.default_path = std::move(*default_path);
    if (const json::Value* filters = json::find(*options, "filters"); filters && !filters->is_null()) {
        if (!filters->is_array()) return invalid_options();
        for (const auto& f : *filters) {
            if (!f.is_object()) return invalid_options();
            auto name = text(f, "name");
            if (!name) return invalid_options();
            FileFilter filter{std::move(*name), {}};
            if (const json::Value* exts = json::find(f, "extensions"); exts && !exts->is_null()) {
                if (!exts->is_array()) return invalid_options();
                for (const auto& e : *exts) {
                    if (!e.is_string()) return invalid_options();
                    filter.extensions.push_back(e.get<std::string>());
                }
            }
            out.filters.push_back(std::move(filter));
        }
    }
    return out;
}

}  // namespace veltrim::platform
