// Test build only: the save dialog answers from VELTRIM_TEST_SAVE_ANSWER (a path, or "-" for a
// cancelled dialog) and reports the options it was opened with.
#include <cstdlib>
#include <memory>

#include "core/json.hpp"
#include "gtk/save_dialog.hpp"
#include "test_probe.hpp"

namespace veltrim::platform::gtk {

void ask_save_path(GtkWindow* parent, const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) {
    json::Value filters = json::Value::array();
    for (const auto& f : options.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    test_probe::report(json::write({{"event", "save-dialog"},
                                    {"title", options.title},
                                    {"defaultPath", options.default_path},
                                    {"filters", std::move(filters)},
                                    {"modalTo", parent ? gtk_window_get_title(parent) : ""}}));
    const char* answer = std::getenv("VELTRIM_TEST_SAVE_ANSWER");
    std::optional<std::string> path;
    if (answer && std::string(answer) != "-") path = answer;
    // Answer from the event loop, as a real dialog does.
    auto pending = std::make_unique<std::pair<std::function<void(std::optional<std::string>)>, std::optional<std::string>>>(
        std::move(done), std::move(path));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            std::unique_ptr<std::pair<std::function<void(std::optional<std::string>)>, std::optional<std::string>>> p(
                static_cast<std::pair<std::function<void(std::optional<std::string>)>, std::optional<std::string>>*>(data));
            p->first(std::move(p->second));
            return G_SOURCE_REMOVE;
        },
        pending.release(), nullptr);
}

}  // namespace veltrim::platform::gtk
