/*
 * Connects the page's script messages to the window's bridge protocol and carries out the effects
 * the protocol returns. on_command turns a message into a PageMessage, passes it to
 * host->bridge->receive, files a Reply under the step's call id in host.replies, then runs the
 * step's effects. Save dialog answers come back through dialog_answered, and finished writes
 * through write_finished, and their effects run the same way. Writes run on FileWriter's
 * one-thread pool and report back on the main loop through an idle callback. The WindowHost maps
 * replies, dropped and save_dialogs, all keyed by call id, are the shared state.
 */
#include "bridge.hpp"

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/bridge_protocol.hpp"
#include "gobject_ptr.hpp"
#include "save_dialog.hpp"
#include "window.hpp"

namespace veltrim::platform::gtk {

// A reply to the page that may be sent later (after the save dialog or the write).
class Reply {
public:
    // Takes its own reference to the reply and keeps the JS context, so the answer can be sent
    // after the signal handler returns.
    Reply(WebKitScriptMessageReply* reply, JSCContext* js) : reply_(webkit_script_message_reply_ref(reply)), js_(retain(js)) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    // A reply still held here was never sent, so the page's promise is rejected with "command
    // dropped" rather than left waiting.
    ~Reply() {
        if (reply_) {
            webkit_script_message_reply_return_error_message(reply_, "command dropped");
            webkit_script_message_reply_unref(reply_);
        }
    }
    // Success goes to the page as a JS string of JSON text, which the page script parses. Failure
    // goes as an error message. release then clears reply_, so send may run only once and the
    // destructor does not answer again.
    void send(const Result<json::Value>& outcome) {
        if (outcome) {
            auto text = json::write(*outcome);
            auto js = adopt(jsc_value_new_string(js_.get(), text.c_str()));
            webkit_script_message_reply_return_value(reply_, js.get());
        } else {
            webkit_script_message_reply_return_error_message(reply_, outcome.error().message.c_str());
        }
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

// A file write handed to the writer thread: the Base64 parts of its body as they came, decoded
// there, and the outcome it reports back.
struct PendingWrite {
    // Dereferenced on the main loop when the write reports, so it must point to a live window
    // then.
    WindowHost* host = nullptr;
    CallId call = 0;
    FileWrite target;
    std::vector<std::string> body;
    // Set on the writer thread and read only after the idle callback brings the job back to the
    // main loop.
    Result<void> outcome;
};

namespace {

// The member of the page's message object, as the protocol reads it.
MessageField field(JSCValue* object, const char* name) {
    // A non-object, a missing member, undefined and null all give an empty field. A value of any
    // type other than string or number becomes `other`, so the protocol can tell a wrong type from
    // an absent one.
    if (!jsc_value_is_object(object)) return {};
    auto value = adopt(jsc_value_object_get_property(object, name));
    if (!value || jsc_value_is_undefined(value.get()) || jsc_value_is_null(value.get())) return {};
    if (jsc_value_is_string(value.get())) {
        GCharPtr text(jsc_value_to_string(value.get()));
        return MessageField::of_text(text.get());
    }
    if (jsc_value_is_number(value.get())) return MessageField::of_number(jsc_value_to_double(value.get()));
    return MessageField::other();
}

PageMessage read_message(JSCValue* value, WebKitWebView* view) {
    PageMessage message;
    // The view's URI at the time of the message, or empty when there is no view or no URI.
    const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    message.page_uri = uri ? uri : "";
    message.hello = field(value, "hello");
    message.key = field(value, "key");
    message.cmd = field(value, "cmd");
    message.text = field(value, "text");
    message.transfer = field(value, "transfer");
    message.part = field(value, "part");
    message.index = field(value, "index");
    message.parts = field(value, "parts");
    return message;
}

void run_effects(WindowHost& host, std::vector<Effect> effects);

void answer(WindowHost& host, const Answer& a) {
    auto it = host.replies.find(a.call);
    if (it == host.replies.end()) return;
    // The entry is removed before sending. An unknown call, one already answered or forgotten, is
    // ignored.
    std::shared_ptr<Reply> reply = std::move(it->second);
    host.replies.erase(it);
    reply->send(a.outcome);
}

// The call's document is gone. Any reply, even the empty one WebKit sends for a reply let go,
// would wake the old document's script, whose alerts still reach the view: the reply is kept
// unanswered until the run ends, when no view is left to reach.
void forget(WindowHost& host, CallId call) {
    auto it = host.replies.find(call);
    if (it == host.replies.end()) return;
    host.dropped.push_back(std::move(it->second));
    host.replies.erase(it);
}

void open_save_dialog(WindowHost& host, const OpenSaveDialog& open) {
    WindowHost* h = &host;
    const CallId call = open.call;
    // The callback removes its own closer before it re-enters the protocol. The closer that
    // ask_save_path returns is kept so that close_save_dialog can end the dialog early.
    auto close = ask_save_path(host.window, open.options, [h, call](std::optional<std::string> path) {
        h->save_dialogs.erase(call);
        run_effects(*h, h->bridge->dialog_answered(call, std::move(path)));
    });
    host.save_dialogs.emplace(call, std::move(close));
}

void close_save_dialog(WindowHost& host, CallId call) {
    auto it = host.save_dialogs.find(call);
    if (it == host.save_dialogs.end()) return;
    // Moved out and erased before it runs. If closing leads to the answer callback, that
    // callback's erase finds nothing, and the function is not destroyed while it runs.
    auto close = std::move(it->second);
    host.save_dialogs.erase(it);
    close();
}

void start_write(WindowHost& host, StartWrite& start) {
    auto write = std::make_unique<PendingWrite>();
    write->host = &host;
    write->call = start.call;
    write->target = std::move(start.target);
    write->body = std::move(start.body);
    // A write that cannot be handed over is reported at once through write_finished, the same way
    // as a write that finished.
    if (Result<void> started = host.runtime->writer().write_later(std::move(write)); !started)
        run_effects(host, host.bridge->write_finished(start.call, started));
}

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

void run_effects(WindowHost& host, std::vector<Effect> effects) {
    // One handler per kind of effect and no catch-all: an effect that nothing here runs does not
    // compile (each takes its effect by non-const reference, so no other kind converts to it).
    const Overloaded run{
        [&host](Answer& a) { answer(host, a); },
        [&host](OpenSaveDialog& open) { open_save_dialog(host, open); },
        [&host](CloseDialog& close) { close_save_dialog(host, close.call); },
        [&host](StartWrite& start) { start_write(host, start); },
        [&host](Forget& gone) { forget(host, gone.call); },
    };
    // Effects run in the order given. A handler may run further effects before the next one here.
    for (auto& effect : effects) std::visit(run, effect);
}

}  // namespace

gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply, gpointer data) {
    auto* host = static_cast<WindowHost*>(data);
    auto reply = std::make_shared<Reply>(raw_reply, jsc_value_get_context(value));
    BridgeProtocol::Step step = host->bridge->receive(read_message(value, host->view));
    // emplace keeps an existing entry with the same call. The new reply is then destroyed at the
    // end of scope and answers "command dropped". It is stored before the effects run, so an
    // Answer in the same step finds it.
    host->replies.emplace(step.call, std::move(reply));
    run_effects(*host, std::move(step.effects));
    // TRUE tells WebKit that the reply will be answered, possibly later.
    return TRUE;
}

Result<void> FileWriter::write_later(std::unique_ptr<PendingWrite> write) {
    // The pool is made on the first write, with at most one thread, so writes run one at a time in
    // the order they were pushed.
    if (!pool_) {
        auto run = +[](gpointer job, gpointer) {
            auto* w = static_cast<PendingWrite*>(job);
            w->outcome = write_body(w->target, w->body);
            // The job pointer goes to a main-loop idle source. There it is adopted into a
            // unique_ptr and freed after the report.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer done) -> gboolean {
                    std::unique_ptr<PendingWrite> finished(static_cast<PendingWrite*>(done));
                    WindowHost& host = *finished->host;
                    run_effects(host, host.bridge->write_finished(finished->call, std::move(finished->outcome)));
                    return G_SOURCE_REMOVE;
                },
                w, nullptr);
        };
        ErrorSlot error;
        pool_ = g_thread_pool_new(run, nullptr, 1, FALSE, error.slot());
        if (!pool_) {
            auto e = error.take();
            return make_error(ErrorKind::System,
                              std::string("cannot start the file writer: ") + (e ? e->message : "unknown error"));
        }
    }
    ErrorSlot error;
    // The pool takes the raw pointer. If the push fails, the pointer is taken back so the job is
    // freed.
    PendingWrite* job = write.release();
    if (!g_thread_pool_push(pool_, job, error.slot())) {
        std::unique_ptr<PendingWrite> back(job);
        auto e = error.take();
        return make_error(ErrorKind::System, std::string("cannot start the file write: ") + (e ? e->message : "unknown error"));
    }
    return {};
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Only a committed load starts a new document. Other load events are ignored.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* host = static_cast<WindowHost*>(data);
    run_effects(*host, host->bridge->document_committed());
}

// Uses the same protocol step as a committed load, so the old document's calls are dropped.
void on_document_gone(WindowHost& host) { run_effects(host, host.bridge->document_committed()); }

}  // namespace veltrim::platform::gtk
