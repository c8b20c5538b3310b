// The protocol of a window's command bridge, without any toolkit: the page's messages come in,
// the replies and the work to do (the save dialog, the file write) go out, and the answers of
// that work come back in. The toolkit only carries the messages and runs the effects.
//
// A document's bridge first introduces itself with a key of its own ("hello"); every later
// message must carry that key. A raw body comes ahead of its command in numbered parts of
// Base64 text under a transfer number, each part naming its command; the command's message
// then names the transfer and how many parts it has. A call's answer belongs to the document
// that made it: once a new document is in the top frame, the calls of the old one are dropped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "bridge_message.hpp"
#include "file_write.hpp"
#include "json.hpp"
#include "permissions.hpp"
#include "platform.hpp"
#include "result.hpp"
#include "save_dialog_options.hpp"

namespace veltrim::platform {

// One member of the page's message object as it came: missing (undefined or null), a text, a
// number, or anything else.
struct MessageField {
    enum class Kind { Missing, Text, Number, Other };
    Kind kind = Kind::Missing;
    std::string text;
    double number = 0;

    static MessageField of_text(std::string text) { return {Kind::Text, std::move(text), 0}; }
    static MessageField of_number(double number) { return {Kind::Number, {}, number}; }
    static MessageField other() { return {Kind::Other, {}, 0}; }
    bool present() const { return kind != Kind::Missing; }
    bool is_text() const { return kind == Kind::Text; }
    bool is_number() const { return kind == Kind::Number; }
};

// A message on the bridge's channel, with the address of the page it came from.
struct PageMessage {
    std::string page_uri;
    MessageField hello;     // the bridge's key, in its first message
    MessageField key;       // the key, in every other message
    MessageField cmd;       // the command a body part belongs to
    MessageField text;      // the command's JSON text
    MessageField transfer;  // the number of the raw body's transfer
    MessageField part;      // one part of a raw body, Base64
    MessageField index;     // the part's place in its transfer, from 0
    MessageField parts;     // with the command: how many parts its body came in
};

// Each message is one call, answered once.
using CallId = std::uint64_t;

// Answer the call: a JSON value, or an error whose message the page's promise rejects with.
struct Answer {
    CallId call;
    Result<json::Value> outcome;
};
// Open the save dialog for the call and report its answer with dialog_answered.
struct OpenSaveDialog {
    CallId call;
    SaveDialogOptions options;
};
// Close the call's save dialog: its document is gone, and its answer goes nowhere.
struct CloseDialog {
    CallId call;
};
// Decode the body and write it (off the main thread: write_body), then report write_finished.
struct StartWrite {
    CallId call;
    FileWrite target;
    std::vector<std::string> body;  // Base64 parts, in order
};
// Let the call go without an answer: the document that made it is gone.
struct Forget {
    CallId call;
};
using Effect = std::variant<Answer, OpenSaveDialog, CloseDialog, StartWrite, Forget>;

class BridgeProtocol {
public:
    // The window's label, the permission table and the registered services are the run's; the
    // granted paths are shared by every window of the run.
    BridgeProtocol(std::string window_label, const PermissionTable& permissions, std::set<Service> services,
                   GrantedPaths& granted);

    struct Step {
        CallId call;
        std::vector<Effect> effects;
    };
    // A message of the page: the number given to its call, and what to do now.
    Step receive(PageMessage message);
    // The save dialog of a call was answered (none: cancelled or closed).
    std::vector<Effect> dialog_answered(CallId call, std::optional<std::string> path);
    // The write of a call is done.
    std::vector<Effect> write_finished(CallId call, Result<void> outcome);
    // A new document was committed in the top frame: the old one's key, body parts and calls go.
    std::vector<Effect> document_committed();

    // The calls waiting for a dialog or a write.
    std::size_t pending_calls() const { return pending_.size(); }

private:
    enum class Waiting { Dialog, Write };
    struct Transfer {
        std::vector<std::string> parts;
    };

    Result<json::Value> hello(const PageMessage& message);
    Result<json::Value> body_part(PageMessage& message, const CommandCaller& caller);
    std::vector<Effect> command(CallId call, const PageMessage& message, const CommandCaller& caller);

    std::string label_;
    const PermissionTable& permissions_;
    std::set<Service> services_;
    GrantedPaths& granted_;

    std::string key_;
    bool awaiting_key_ = false;  // no document yet: the first one's bridge introduces itself once committed
    std::map<std::int64_t, Transfer> transfers_;
    std::set<std::int64_t> closed_transfers_;
    std::map<CallId, Waiting> pending_;
    CallId next_call_ = 0;
};

// Decodes the Base64 parts (emptying them as it goes) and writes the bytes: Invalid ("invalid
// command body") when a part is not Base64, else what write_file says. Runs on any thread.
Result<void> write_body(const FileWrite& target, std::vector<std::string>& body);

}  // namespace veltrim::platform
