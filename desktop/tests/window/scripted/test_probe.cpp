// Test build only (see test_probe.hpp).
#include "test_probe.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "core/json.hpp"
#include "gtk/gobject_ptr.hpp"

namespace veltrim::platform::gtk::test_probe {

namespace {
// With VELTRIM_TEST_STALLS set, a heartbeat on the main loop measures the longest gap between
// two beats while the page script runs.
bool measuring = false;
gint64 last_beat = 0;
gint64 longest_gap = 0;

gboolean heartbeat(gpointer) {
    const gint64 now = g_get_monotonic_time();
    if (measuring && last_beat) longest_gap = std::max(longest_gap, now - last_beat);
    last_beat = now;
    return G_SOURCE_CONTINUE;
}

std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string event_line(const char* event, json::Value fields) {
    json::Value line = json::Value::object();
    line["event"] = event;
    for (auto& [key, value] : fields.items()) line[key] = std::move(value);
    return json::write(line);
}

// `event` names the report: "script" for the first page's script, "later-script" for the other.
void script_done(GObject* source, GAsyncResult* result, gpointer event) {
    const char* name = static_cast<const char*>(event);
    ErrorSlot error;
    auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.slot()));
    if (auto e = error.take()) {
        report(event_line(name, {{"error", json::Value(e->message)}}));
        return;
    }
    GCharPtr text(value && !jsc_value_is_undefined(value.get()) ? jsc_value_to_json(value.get(), 0) : nullptr);
    json::Value fields = json::Value::object();
    if (auto read = json::parse(text ? text.get() : "null")) fields["result"] = std::move(*read);
    else fields["error"] = read.error().message;
    if (std::getenv("VELTRIM_TEST_STALLS")) {
        heartbeat(nullptr);
        measuring = false;
        fields["longestStallMs"] = static_cast<double>(longest_gap) / 1000.0;
    }
    report(event_line(name, std::move(fields)));
}

constexpr char kScriptEvent[] = "script";
constexpr char kLaterScriptEvent[] = "later-script";

void run_script(WebKitWebView* view, const char* path, const char* event) {
    std::string body = read_text(path);
    webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr,
                                                   nullptr, nullptr, &script_done, const_cast<char*>(event));
}

void title_done(GObject* source, GAsyncResult* result, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(source);
    ErrorSlot error;
    auto value = adopt(webkit_web_view_evaluate_javascript_finish(view, result, error.slot()));
    GCharPtr text(value ? jsc_value_to_string(value.get()) : nullptr);
    json::Value page = json::Value::array();  // no title (nor contrast) read
    if (auto read = json::parse(text ? text.get() : "[]")) page = std::move(*read);
    const gchar* uri = webkit_web_view_get_uri(view);
    report(event_line("loaded", {{"uri", json::Value(uri ? uri : "")},
                                 {"title", page.size() == 2 ? page[0] : json::Value("")},
                                 {"contrast", page.size() == 2 ? page[1] : json::Value(nullptr)}}));

    const char* script_path = std::getenv("VELTRIM_TEST_SCRIPT");
    if (g_object_get_data(G_OBJECT(view), "veltrim-first-load")) {
        const char* later_path = std::getenv("VELTRIM_TEST_LATER_SCRIPT");
        if (later_path && *later_path) run_script(view, later_path, kLaterScriptEvent);
        return;
    }
    g_object_set_data(G_OBJECT(view), "veltrim-first-load", GINT_TO_POINTER(1));
    if (!script_path || !*script_path) return;
    if (std::getenv("VELTRIM_TEST_STALLS")) {
        g_timeout_add(2, &heartbeat, nullptr);
        last_beat = 0;
        longest_gap = 0;
        measuring = true;
    }
    run_script(view, script_path, kScriptEvent);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    // The title, and the desktop's contrast as the shell gave it to the new document.
    static const char kTitle[] = "JSON.stringify([document.title, window.__VELTRIM_DESKTOP_CONTRAST__ ?? null])";
    webkit_web_view_evaluate_javascript(view, kTitle, -1, nullptr, nullptr, nullptr, &title_done, nullptr);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    report(event_line("load-failed", {{"uri", json::Value(uri ? uri : "")}, {"error", json::Value(error->message)}}));
    return FALSE;
}

// An alert "veltrim-test:gtk-setting NAME=VALUE" from the page script changes a GTK setting (a
// number or a text) as the desktop would while the window is open.
constexpr std::string_view kSettingAlert = "veltrim-test:gtk-setting ";

bool apply_gtk_setting(std::string_view message) {
    if (message.substr(0, kSettingAlert.size()) != kSettingAlert) return false;
    const std::string assignment(message.substr(kSettingAlert.size()));
    const auto eq = assignment.find('=');
    const std::string name = assignment.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
    GtkSettings* settings = gtk_settings_get_default();
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name.c_str());
    if (property && property->value_type == G_TYPE_INT) g_object_set(settings, name.c_str(), std::atoi(value.c_str()), nullptr);
    else if (property && property->value_type == G_TYPE_STRING) g_object_set(settings, name.c_str(), value.c_str(), nullptr);
    report(event_line("gtk-setting", {{"name", json::Value(name)}, {"value", json::Value(value)}, {"known", json::Value(property != nullptr)}}));
    return true;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    const char* kinds[] = {"alert", "confirm", "prompt", "before-unload"};
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT && apply_gtk_setting(webkit_script_dialog_get_message(dialog))) return TRUE;
    report(event_line("dialog", {{"type", json::Value(kinds[type])},
                                 {"message", json::Value(webkit_script_dialog_get_message(dialog))}}));
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        const char* answer = std::getenv("VELTRIM_TEST_CONFIRM");
        webkit_script_dialog_confirm_set_confirmed(dialog, answer && std::string(answer) == "ok");
    }
    // Handled at once: returning TRUE without keeping the dialog answers it (OK for an alert).
    return TRUE;
}
void notice_laid_out(GtkWidget* button, GdkRectangle* box, gpointer texts) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(button, gtk_widget_get_toplevel(button), box->width / 2, box->height / 2, &x, &y);
    report(event_line("recovery-notice", {{"texts", json::Value(*static_cast<std::vector<std::string>*>(texts))},
                                          {"button", json::Value(gtk_button_get_label(GTK_BUTTON(button)))},
                                          {"focused", json::Value(static_cast<bool>(gtk_widget_has_focus(button)))},
                                          {"x", json::Value(x)},
                                          {"y", json::Value(y)}}));
}
}  // namespace

void watch_notice(GtkWidget* button, std::vector<std::string> texts) {
    g_signal_connect_data(button, "size-allocate", G_CALLBACK(notice_laid_out), new std::vector<std::string>(std::move(texts)),
                          +[](gpointer data, GClosure*) { delete static_cast<std::vector<std::string>*>(data); },
                          G_CONNECT_AFTER);
}

void attach(WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace veltrim::platform::gtk::test_probe
