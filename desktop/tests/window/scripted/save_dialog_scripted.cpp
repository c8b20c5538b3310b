// Test build only: the save dialog answers from VELTRIM_TEST_SAVE_ANSWER (a path, "-" for a
// cancelled dialog, or "dialog" for the system's dialog, which stays open until it is closed),
// reports the options it was opened with and reports its answer.
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/json.hpp"
#include "gtk/save_dialog.hpp"
#include "test_probe.hpp"

namespace veltrim::platform::gtk {

namespace {
// An answer waiting for the event loop, as a real dialog's does.
struct ScriptedAnswer {
    std::function<void(std::optional<std::string>)> done;
    std::optional<std::string> path;
    guint source = 0;

    void answer(std::optional<std::string> chosen) {
        if (!done) return;
        auto finish = std::move(done);
        done = nullptr;
        finish(std::move(chosen));
    }
};
}  // namespace

CloseSaveDialog ask_save_path(GtkWindow* parent, const SaveDialogOptions& options,
                              std::function<void(std::optional<std::string>)> done) {
    json::Value filters = json::Value::array();
    for (const auto& f : options.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    test_probe::report(json::write({{"event", "save-dialog"},
                                    {"title", options.title},
                                    {"defaultPath", options.default_path},
                                    {"filters", std::move(filters)},
                                    {"modalTo", parent ? gtk_window_get_title(parent) : ""}}));
    auto reported = [done = std::move(done)](std::optional<std::string> path) {
        test_probe::report(json::write({{"event", "save-answer"}, {"path", path ? json::Value(*path) : json::Value()}}));
        done(std::move(path));
    };
    const char* setting = std::getenv("VELTRIM_TEST_SAVE_ANSWER");
    const std::string answer = setting ? setting : "";
    if (answer == "dialog") return ask_native_save_path(parent, options, std::move(reported));

    auto pending = std::make_shared<ScriptedAnswer>();
    pending->done = std::move(reported);
    if (setting && answer != "-") pending->path = answer;
    pending->source = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* p = static_cast<std::shared_ptr<ScriptedAnswer>*>(data);
            (*p)->source = 0;
            (*p)->answer(std::move((*p)->path));
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<ScriptedAnswer>(pending), +[](gpointer data) { delete static_cast<std::shared_ptr<ScriptedAnswer>*>(data); });
    return [pending] {
        if (pending->source) g_source_remove(std::exchange(pending->source, 0));
        pending->answer(std::nullopt);
    };
}

}  // namespace veltrim::platform::gtk
