// The web-view platform on GTK 3 and WebKitGTK 4.1.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/commands.hpp"
#include "core/embedded_icons.hpp"
#include "core/platform.hpp"
#include "bridge_script.hpp"
#include "gobject_ptr.hpp"
#include "save_dialog.hpp"
#ifdef VELTRIM_TEST_BUILD
#include "test_probe.hpp"
#endif

namespace veltrim::platform {

namespace gtk {
namespace {

GObjectPtr<GdkPixbuf> decode_png(std::span<const std::uint8_t> png) {
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) throw std::runtime_error("no PNG loader");
    ErrorSlot error;
    if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), error.slot()) ||
        !gdk_pixbuf_loader_close(loader.get(), error.slot())) {
        auto e = error.take();
        throw std::runtime_error(e ? e->message : "cannot decode the icon");
    }
    return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

class ExecutableIcons final : public IconSource {
public:
    std::pair<int, int> standard_icon_size() const override { return {32, 32}; }

    IconBitmaps load_application_icon(int width, int height) const override {
        auto icons = embedded_icons();
        if (icons.empty()) throw std::runtime_error("the executable has no icon");
        // The exact size, else the smallest larger one, else the largest.
        std::sort(icons.begin(), icons.end(), [](const EmbeddedIcon& a, const EmbeddedIcon& b) { return a.size < b.size; });
        const EmbeddedIcon* best = &icons.back();
        for (const auto& icon : icons)
            if (icon.size >= width) {
                best = &icon;
                break;
            }
        auto pixbuf = decode_png(best->png);
        if (gdk_pixbuf_get_width(pixbuf.get()) != width || gdk_pixbuf_get_height(pixbuf.get()) != height)
            pixbuf = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_BILINEAR));
        if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) pixbuf = adopt(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
        IconBitmaps out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}, {}};
        out.bgra.resize(static_cast<size_t>(width) * height * 4);
        out.mask.assign(static_cast<size_t>(width) * height, 0);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
        const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const guchar* p = pixels + y * stride + x * 4;
                std::uint8_t* q = &out.bgra[(static_cast<size_t>(y) * width + x) * 4];
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
                q[3] = p[3];
            }
        return out;
    }
};

// The state of one run: the context, the web context and the windows.
class Runtime;

struct WindowHost {
    Runtime* runtime = nullptr;
    std::string label;
    GtkWindow* window = nullptr;  // owned by GTK's window list until destroyed
    WebKitWebView* view = nullptr;
    GObjectPtr<WebKitUserContentManager> content;
    // The key of the top-level document's bridge: taken from the first message after each
    // committed load of an app page, and required of every command until the next load.
    std::string bridge_key;
    bool awaiting_key = false;
    // Raw bodies on their way in, by transfer number: their Base64 parts as they came.
    std::map<int, std::vector<GCharPtr>> transfers;
};

class Reply;

// A file write handed to the writer thread, with the body still in Base64 or already decoded.
struct PendingWrite {
    FileWrite target;
    std::vector<GCharPtr> base64;
    Bytes bytes;
    std::shared_ptr<Reply> reply;
    std::optional<std::string> error;
};


class Runtime final : public Application {
public:
    explicit Runtime(AppContext context) : context_(std::move(context)) {}

    bool find_window(std::string_view label) override {
        for (auto& host : windows_)
            if (host.label == label && host.window) return true;
        return false;
    }

    void create_web_context();
    void create_window(const MainWindowSettings& settings);
    void window_destroyed(WindowHost& host);
    int open_windows() const { return open_; }

    const AppContext& context() const { return context_; }
    GrantedPaths& granted() { return granted_; }
    // Writes on the writer thread, one after the other, and replies from the main loop.
    void write_later(std::unique_ptr<PendingWrite> write);

    ~Runtime() override {
        if (writer_) g_thread_pool_free(writer_, FALSE, TRUE);  // lets a running write finish
    }

private:
    AppContext context_;
    GrantedPaths granted_;
    GObjectPtr<WebKitWebsiteDataManager> data_manager_;
    GObjectPtr<WebKitWebContext> web_context_;
    std::list<WindowHost> windows_;
    int open_ = 0;
    GThreadPool* writer_ = nullptr;
};

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* runtime = static_cast<Runtime*>(data);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_origin(uri)) return finish_with_error(request, "unknown host");
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    AppAnswer answer = answer_app_request(runtime->context().assets, method ? method : "GET", path ? path : "");
    if (answer.status == 404) return finish_with_error(request, "not found");

    Bytes bytes;
    if (answer.asset && answer.with_body) bytes = std::move(answer.asset->bytes);
    const gsize size = bytes.size();
    auto owned = std::make_unique<Bytes>(std::move(bytes));
    const std::uint8_t* start = owned->data();
    GBytesPtr body(g_bytes_new_with_free_func(start, size, [](gpointer p) { delete static_cast<Bytes*>(p); },
                                              owned.release()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (answer.status == 405) {
        webkit_uri_scheme_response_set_status(response.get(), 405, "Method Not Allowed");
        soup_message_headers_append(headers, "Allow", "GET, HEAD");
    } else {
        const ServedAsset& asset = *answer.asset;
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());
        soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
        if (is_html(asset.content_type)) {
            const AppContext& ctx = runtime->context();
            std::string policy = csp_text_with_script_hashes(ctx.config.csp, ctx.assets.csp_hashes(asset.key));
            soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A reply to the page that may be sent later (after the save dialog).
class Reply {
public:
    Reply(WebKitScriptMessageReply* reply, JSCContext* js) : reply_(webkit_script_message_reply_ref(reply)), js_(retain(js)) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() {
        if (reply_) {
            webkit_script_message_reply_return_error_message(reply_, "command dropped");
            webkit_script_message_reply_unref(reply_);
        }
    }
    void value(const json::Value& result) {
        auto text = json::write(result);
        auto js = adopt(jsc_value_new_string(js_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, js.get());
        release();
    }
    void error(const std::string& message) {
        webkit_script_message_reply_return_error_message(reply_, message.c_str());
        release();
    }

private:
    void release() {
        webkit_script_message_reply_unref(reply_);
        reply_ = nullptr;
    }
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> js_;
};

// The member of the page's message object, or none.
GObjectPtr<JSCValue> property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return nullptr;
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || jsc_value_is_undefined(value.get()) || jsc_value_is_null(value.get())) return nullptr;
    return value;
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    auto value = property(object, name);
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GCharPtr text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

bool app_page(const WindowHost& host) {
    const gchar* uri = host.view ? webkit_web_view_get_uri(host.view) : nullptr;
    return uri && is_app_origin(uri);
}

gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply, gpointer data) {
    auto* host = static_cast<WindowHost*>(data);
    auto reply = std::make_shared<Reply>(raw_reply, jsc_value_get_context(value));
    try {
        if (auto hello = string_property(value, "hello")) {
            // Only the first message of a new app document: its bridge runs before any other script.
            if (!host->awaiting_key || !app_page(*host) || hello->empty()) throw CommandError("invalid command message");
            host->bridge_key = *hello;
            host->awaiting_key = false;
            reply->value(nullptr);
            return TRUE;
        }
        auto key = string_property(value, "key");
        const bool own_bridge = key && !host->bridge_key.empty() && *key == host->bridge_key && app_page(*host);
        auto transfer = property(value, "transfer");
        if (transfer && !jsc_value_is_number(transfer.get())) throw CommandError("invalid command message");
        if (auto part = property(value, "part")) {
            if (!own_bridge || !transfer || !jsc_value_is_string(part.get())) throw CommandError("invalid command message");
            host->transfers[jsc_value_to_int32(transfer.get())].emplace_back(jsc_value_to_string(part.get()));
            reply->value(nullptr);
            return TRUE;
        }
        std::vector<GCharPtr> parts;
        if (transfer) {
            auto staged = host->transfers.find(jsc_value_to_int32(transfer.get()));
            if (staged != host->transfers.end()) {
                parts = std::move(staged->second);
                host->transfers.erase(staged);
            }
        }
        auto text = string_property(value, "text");
        if (!text) throw CommandError("invalid command message");
        CommandCaller caller{host->label, own_bridge};
        Runtime* runtime = host->runtime;
        Invocation call = read_invocation(*text, runtime->context().permissions, caller);
        // A raw body comes as Base64 text beside the command; it is decoded on the writer thread.
        auto body = property(value, "body");
        if (body && !jsc_value_is_string(body.get())) throw CommandError("invalid command body");
        if (call.command == "plugin:dialog|save") {
            SaveDialogOptions options = parse_save_options(call.args);
            ask_save_path(host->window, options, [runtime, reply](std::optional<std::string> path) {
                if (!path) return reply->value(nullptr);
                runtime->granted().grant(*path);
                reply->value(*path);
            });
        } else if (call.command == "plugin:fs|write_text_file") {
            const bool has_body = transfer || body || call.body;
            auto write = std::make_unique<PendingWrite>();
            write->target = prepare_write(runtime->granted(), call, has_body);
            if (transfer) {
                write->base64 = std::move(parts);
            } else if (body) {
                write->base64.emplace_back(jsc_value_to_string(body.get()));
            } else {
                write->bytes = std::move(*call.body);
            }
            write->reply = reply;
            runtime->write_later(std::move(write));
        } else {
            throw CommandError(not_found_message(call.command));
        }
    } catch (const CommandError& e) {
        reply->error(e.what());
    } catch (const std::exception& e) {
        reply->error(e.what());
    }
    return TRUE;
}

// The page is a clock that keeps a few small figures moving all day. With accelerated
// compositing the engine composites the whole page for every frame of its transitions, which
// with software GL (machines without a working GPU driver) costs several times what painting
// the changed parts on the CPU does, and holds far more memory; the page is too small for a GPU
// to make compositing pay off either, so compositing stays off.
void tune_web_view_settings(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void Runtime::write_later(std::unique_ptr<PendingWrite> write) {
    if (!writer_) {
        auto run = +[](gpointer job, gpointer) {
            auto* w = static_cast<PendingWrite*>(job);
            for (auto& part : w->base64) {
                auto decoded = base64_decode(part.get());
                part.reset();
                if (!decoded) {
                    w->error = "invalid command body";
                    break;
                }
                w->bytes.insert(w->bytes.end(), decoded->begin(), decoded->end());
            }
            w->base64.clear();
            if (!w->error) w->error = write_file(w->target, w->bytes);
            w->bytes = Bytes();
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer done) -> gboolean {
                    std::unique_ptr<PendingWrite> finished(static_cast<PendingWrite*>(done));
                    if (finished->error) finished->reply->error(*finished->error);
                    else finished->reply->value(nullptr);
                    return G_SOURCE_REMOVE;
                },
                w, nullptr);
        };
        ErrorSlot error;
        writer_ = g_thread_pool_new(run, nullptr, 1, FALSE, error.slot());
        if (!writer_) {
            auto e = error.take();
            throw CommandError(std::string("cannot start the file writer: ") + (e ? e->message : "unknown error"));
        }
    }
    ErrorSlot error;
    PendingWrite* job = write.release();
    if (!g_thread_pool_push(writer_, job, error.slot())) {
        std::unique_ptr<PendingWrite> back(job);
        auto e = error.take();
        throw CommandError(std::string("cannot start the file write: ") + (e ? e->message : "unknown error"));
    }
}

// The top-level page stays on the app's origin: navigations elsewhere (a changed location, a
// link, a dropped file) and every new window are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!uri || !is_app_origin(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;  // the web view's own decision
}

// A new document in the top frame: its bridge introduces itself with a fresh key.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* host = static_cast<WindowHost*>(data);
    host->bridge_key.clear();
    host->awaiting_key = true;
    host->transfers.clear();
}

void Runtime::create_web_context() {
    const std::string& id = context_.config.identifier;
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    data_manager_ = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
                                                          cache_dir.get(), nullptr));
    web_context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), &serve_app_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    context_.assets.set_up();
}

std::vector<GObjectPtr<GdkPixbuf>> window_icons(const AppContext& context) {
    std::vector<GObjectPtr<GdkPixbuf>> out;
    if (!context.default_window_icon) return out;
    const RgbaImage& image = *context.default_window_icon;
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    out.push_back(adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                  static_cast<int>(image.height), static_cast<int>(image.width) * 4)));
    for (const auto& icon : embedded_icons()) {
        if (static_cast<std::uint32_t>(icon.size) == image.width) continue;
        try {
            out.push_back(decode_png(icon.png));
        } catch (const std::exception& e) {
            log_warning(e.what());
        }
    }
    return out;
}

void Runtime::create_window(const MainWindowSettings& s) {
    WindowHost& host = windows_.emplace_back();
    host.runtime = this;
    host.label = s.label;
    host.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = host.window;
    gtk_window_set_title(window, s.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(s.width), static_cast<int>(s.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (s.min_width || s.min_height) {
        geometry.min_width = static_cast<int>(s.min_width.value_or(0));
        geometry.min_height = static_cast<int>(s.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_width || s.max_height) {
        geometry.max_width = static_cast<int>(s.max_width.value_or(G_MAXSHORT));
        geometry.max_height = static_cast<int>(s.max_height.value_or(G_MAXSHORT));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    gtk_window_set_resizable(window, s.resizable);
    gtk_window_set_deletable(window, s.closable);
    gtk_window_set_decorated(window, s.decorations);
    gtk_window_set_keep_above(window, s.always_on_top);
    gtk_window_set_keep_below(window, s.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
    gtk_window_set_accept_focus(window, s.focusable);
    gtk_window_set_focus_on_map(window, s.focus);
    if (s.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (s.x && s.y) gtk_window_move(window, static_cast<int>(*s.x), static_cast<int>(*s.y));
    if (s.visible_on_all_workspaces) gtk_window_stick(window);
    if (s.maximized) gtk_window_maximize(window);
    if (s.fullscreen) gtk_window_fullscreen(window);

    auto icons = window_icons(context_);
    if (!icons.empty()) {
        GList* list = nullptr;
        for (auto it = icons.rbegin(); it != icons.rend(); ++it) list = g_list_prepend(list, it->get());
        gtk_window_set_icon_list(window, list);  // adds its own references
        g_list_free(list);
    }

    const std::string app_pages = std::string(kAppOrigin) + "/*";
    const gchar* const only_app_pages[] = {app_pages.c_str(), nullptr};
    host.content = adopt(webkit_user_content_manager_new());
    std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, only_app_pages, nullptr),
        &webkit_user_script_unref);
    webkit_user_content_manager_add_script(host.content.get(), script.get());
    g_signal_connect(host.content.get(), (std::string("script-message-with-reply-received::") + kBridgeChannel).c_str(),
                     G_CALLBACK(on_command), &host);
    webkit_user_content_manager_register_script_message_handler_with_reply(host.content.get(), kBridgeChannel, nullptr);

    host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                             "user-content-manager", host.content.get(), "is-ephemeral", s.incognito, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(host.view);
    webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    tune_web_view_settings(settings);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host.view));  // the window owns the view
    g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(host.view, "load-changed", G_CALLBACK(on_load_changed), &host);
    // Drops are the shell's: the web view never takes a dropped file or link.
    gtk_drag_dest_unset(GTK_WIDGET(host.view));

    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* h = static_cast<WindowHost*>(data);
                         h->runtime->window_destroyed(*h);
                     }),
                     &host);
    ++open_;

#ifdef VELTRIM_TEST_BUILD
    test_probe::attach(host.view);
#endif
    const std::string start = std::string(kAppOrigin) + "/" + s.url;
    webkit_web_view_load_uri(host.view, start.c_str());
    if (s.visible) {
        gtk_widget_show_all(GTK_WIDGET(window));
        if (s.focus) gtk_window_present(window);
    }
}

void Runtime::window_destroyed(WindowHost& host) {
    host.window = nullptr;
    host.view = nullptr;
    if (--open_ == 0) gtk_main_quit();
}

int lost_display(Display*) {
    // The X server went away: the desktop session has ended.
    std::_Exit(0);
}

class GtkBuilder final : public Builder {
public:
    void register_service(Service service) override { services_.push_back(service); }
    void set_setup_hook(SetupHook hook) override { setup_ = std::move(hook); }

    RunOutcome run(AppContext context) override {
        if (!gtk_init_check(nullptr, nullptr))
            return {RunOutcome::Kind::RunFailed, 0, "cannot open the display"};
        if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(&lost_display);
        // The desktop session ends the program with SIGTERM (or SIGHUP): that is a log-off.
        auto session_end = +[](gpointer) -> gboolean {
            std::_Exit(0);
            return G_SOURCE_REMOVE;
        };
        g_unix_signal_add(SIGTERM, session_end, nullptr);
        g_unix_signal_add(SIGHUP, session_end, nullptr);

        // One process per user session: a second start hands its window over to the running one,
        // so that every window shares one web context and one local storage, and exits.
        const std::string id = context.config.identifier;
        auto app = adopt(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
        {
            ErrorSlot error;
            if (!g_application_register(app.get(), nullptr, error.slot())) {
                auto e = error.take();
                log_warning(std::string("running as an independent instance: ") + (e ? e->message : "no session bus"));
            } else if (g_application_get_is_remote(app.get())) {
                g_application_activate(app.get());
                GDBusConnection* bus = g_application_get_dbus_connection(app.get());
                if (bus) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
                return {RunOutcome::Kind::Exited, 0, {}};
            }
        }

        auto runtime = std::make_unique<Runtime>(std::move(context));
        try {
            runtime->create_web_context();
            for (const auto& w : runtime->context().config.windows)
                if (w.create) runtime->create_window(w);
        } catch (const std::exception& e) {
            return {RunOutcome::Kind::SetupFailed, 0, e.what()};
        }
        // Later starts: a new window of each kind that is created at start.
        g_signal_connect(app.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                             auto* r = static_cast<Runtime*>(data);
                             try {
                                 for (const auto& w : r->context().config.windows)
                                     if (w.create) r->create_window(w);
                             } catch (const std::exception& e) {
                                 log_warning(e.what());
                             }
                         }),
                         runtime.get());
        if (setup_) {
            if (auto error = setup_(*runtime)) return {RunOutcome::Kind::SetupFailed, 0, *error};
        }
        if (runtime->open_windows() > 0) gtk_main();
        return {RunOutcome::Kind::Exited, 0, {}};
    }

private:
    std::vector<Service> services_;
    SetupHook setup_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Builder> default_builder() { return std::make_unique<gtk::GtkBuilder>(); }

std::unique_ptr<IconSource> executable_icon_source() { return std::make_unique<gtk::ExecutableIcons>(); }

void log_warning(const std::string& message) { g_info("%s", message.c_str()); }

}  // namespace veltrim::platform
