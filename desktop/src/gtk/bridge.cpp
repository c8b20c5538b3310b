#include "bridge.hpp"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_scheme.hpp"
#include "core/bridge_message.hpp"
#include "core/file_write.hpp"
#include "core/save_dialog_options.hpp"
#include "gobject_ptr.hpp"
#include "save_dialog.hpp"
#include "window.hpp"

namespace veltrim::platform::gtk {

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

// A file write handed to the writer thread, with the Base64 parts of its body as they came;
// they are decoded there into the bytes.
struct PendingWrite {
    FileWrite target;
    std::vector<GCharPtr> base64;
    Bytes bytes;
    std::shared_ptr<Reply> reply;
    std::optional<std::string> error;
};

namespace {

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

}  // namespace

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
        CommandCaller caller{host->label, own_bridge};
        Runtime* runtime = host->runtime;
        const PermissionTable& permissions = runtime->context().permissions;
        // In either form the command is checked before anything else of the message.
        auto transfer = property(value, "transfer");
        if (auto part = property(value, "part")) {
            check_body_part(string_property(value, "cmd"), permissions, caller);
            if (!own_bridge || !transfer || !jsc_value_is_number(transfer.get()) || !jsc_value_is_string(part.get()))
                throw CommandError("invalid command message");
            host->transfers[jsc_value_to_int32(transfer.get())].emplace_back(jsc_value_to_string(part.get()));
            reply->value(nullptr);
            return TRUE;
        }
        auto text = string_property(value, "text");
        if (!text) throw CommandError("invalid command message");
        Invocation call = read_invocation(*text, permissions, caller);
        if (transfer && !jsc_value_is_number(transfer.get())) throw CommandError("invalid command message");
        std::vector<GCharPtr> parts;
        if (transfer) {
            auto staged = host->transfers.find(jsc_value_to_int32(transfer.get()));
            if (staged != host->transfers.end()) {
                parts = std::move(staged->second);
                host->transfers.erase(staged);
            }
        }
        if (call.command == "plugin:dialog|save") {
            SaveDialogOptions options = parse_save_options(call.args);
            const unsigned id = ++host->dialog_serial;
            auto close = ask_save_path(host->window, options, [runtime, reply, host, id](std::optional<std::string> path) {
                host->save_dialogs.erase(id);
                if (!path) return reply->value(nullptr);
                runtime->granted().grant(*path);
                reply->value(*path);
            });
            host->save_dialogs.emplace(id, std::move(close));
        } else if (call.command == "plugin:fs|write_text_file") {
            // The raw body came ahead of the command, in the parts of its transfer.
            auto write = std::make_unique<PendingWrite>();
            write->target = prepare_write(runtime->granted(), call, transfer != nullptr);
            write->base64 = std::move(parts);
            write->reply = reply;
            runtime->writer().write_later(std::move(write));
        } else {
            throw CommandError(not_found_message(call.command));
        }
    } catch (const std::exception& e) {
        reply->error(e.what());
    }
    return TRUE;
}

void FileWriter::write_later(std::unique_ptr<PendingWrite> write) {
    if (!pool_) {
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
        pool_ = g_thread_pool_new(run, nullptr, 1, FALSE, error.slot());
        if (!pool_) {
            auto e = error.take();
            throw CommandError(std::string("cannot start the file writer: ") + (e ? e->message : "unknown error"));
        }
    }
    ErrorSlot error;
    PendingWrite* job = write.release();
    if (!g_thread_pool_push(pool_, job, error.slot())) {
        std::unique_ptr<PendingWrite> back(job);
        auto e = error.take();
        throw CommandError(std::string("cannot start the file write: ") + (e ? e->message : "unknown error"));
    }
}

// A new document in the top frame: its bridge introduces itself with a fresh key.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* host = static_cast<WindowHost*>(data);
    host->bridge_key.clear();
    host->awaiting_key = true;
    host->transfers.clear();
}

}  // namespace veltrim::platform::gtk
