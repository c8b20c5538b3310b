#include "save_dialog_options.hpp"

namespace veltrim::platform {

SaveDialogOptions parse_save_options(const json::Value& args) {
    SaveDialogOptions out;
    const json::Value* options = json::find(args, "options");
    if (!options || options->is_null()) return out;
    if (!options->is_object()) throw CommandError("invalid save dialog options");
    auto text = [&](const json::Value& holder, std::string_view key) -> std::string {
        const json::Value* v = json::find(holder, key);
        if (!v || v->is_null()) return {};
        if (!v->is_string()) throw CommandError("invalid save dialog options");
        return v->get<std::string>();
    };
    out.title = text(*options, "title");
    out.default_path = text(*options, "defaultPath");
    if (const json::Value* filters = json::find(*options, "filters"); filters && !filters->is_null()) {
        if (!filters->is_array()) throw CommandError("invalid save dialog options");
        for (const auto& f : *filters) {
            if (!f.is_object()) throw CommandError("invalid save dialog options");
            FileFilter filter{text(f, "name"), {}};
            if (const json::Value* exts = json::find(f, "extensions"); exts && !exts->is_null()) {
                if (!exts->is_array()) throw CommandError("invalid save dialog options");
                for (const auto& e : *exts) {
                    if (!e.is_string()) throw CommandError("invalid save dialog options");
                    filter.extensions.push_back(e.get<std::string>());
                }
            }
            out.filters.push_back(std::move(filter));
        }
    }
    return out;
}

}  // namespace veltrim::platform
