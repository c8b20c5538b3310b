#include "bridge_protocol.hpp"

#include <cmath>
#include <utility>

#include "app_scheme.hpp"

namespace veltrim::platform {

namespace {

constexpr std::string_view kSave = "plugin:dialog|save";
constexpr std::string_view kWrite = "plugin:fs|write_text_file";

// A whole number the page sent (a transfer, an index, a count); none for anything else.
std::optional<std::int64_t> whole_number(const MessageField& field) {
    if (!field.is_number() || !std::isfinite(field.number) || std::trunc(field.number) != field.number ||
        std::fabs(field.number) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<std::int64_t>(field.number);
}

// The service a command name belongs to ("plugin:<service>|<command>"), if it is one of ours.
std::optional<Service> service_of(std::string_view command) {
    constexpr std::string_view prefix = "plugin:";
    if (command.substr(0, prefix.size()) != prefix) return std::nullopt;
    const auto bar = command.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const std::string_view name = command.substr(prefix.size(), bar - prefix.size());
    for (Service s : {Service::Dialog, Service::Fs})
        if (service_name(s) == name) return s;
    return std::nullopt;
}

Answer answer(CallId call, Result<json::Value> outcome) { return Answer{call, std::move(outcome)}; }

}  // namespace

BridgeProtocol::BridgeProtocol(std::string window_label, const PermissionTable& permissions, std::set<Service> services,
                               GrantedPaths& granted)
    : label_(std::move(window_label)), permissions_(permissions), services_(std::move(services)), granted_(granted) {}

BridgeProtocol::Step BridgeProtocol::receive(PageMessage message) {
    const CallId call = ++next_call_;
    if (message.hello.is_text()) return {call, {answer(call, hello(message))}};

    // Only the top-level document's own bridge knows the key; any other sender (a frame inside
    // the page, another origin) is a caller without the app's grant.
    const bool own_bridge = message.key.is_text() && !key_.empty() && message.key.text == key_ &&
                            is_app_origin(message.page_uri);
    const CommandCaller caller{label_, own_bridge};
    if (message.part.present()) return {call, {answer(call, body_part(message, caller))}};
    return {call, command(call, message, caller)};
}

Result<json::Value> BridgeProtocol::hello(const PageMessage& message) {
    // Only the first message of a new app document: its bridge runs before any other script.
    if (!awaiting_key_ || !is_app_origin(message.page_uri) || message.hello.text.empty()) return invalid_message();
    key_ = message.hello.text;
    awaiting_key_ = false;
    return json::Value(nullptr);
}

Result<json::Value> BridgeProtocol::body_part(PageMessage& message, const CommandCaller& caller) {
    // The command comes first, before anything else of the part is looked at.
    std::optional<std::string> command;
    if (message.cmd.is_text()) command = message.cmd.text;
    if (auto allowed = check_body_part(command, permissions_, caller); !allowed) return allowed.error();
    const auto transfer = whole_number(message.transfer);
    if (!caller.app_origin || !transfer || !message.part.is_text()) return invalid_message();
    // A part of a body that was already taken, or of no transfer of this document.
    if (closed_transfers_.count(*transfer)) return invalid_message();
    Transfer& staged = transfers_[*transfer];
    const auto index = whole_number(message.index);
    if (!index || *index != static_cast<std::int64_t>(staged.parts.size())) {
        // Out of order: the body cannot be put together, so the transfer is over.
        transfers_.erase(*transfer);
        closed_transfers_.insert(*transfer);
        return invalid_message();
    }
    staged.parts.push_back(std::move(message.part.text));
    return json::Value(nullptr);
}

std::vector<Effect> BridgeProtocol::command(CallId call, const PageMessage& message, const CommandCaller& caller) {
    if (!message.text.is_text()) return {answer(call, invalid_message())};
    Result<Invocation> read = read_invocation(message.text.text, permissions_, caller);
    if (!read) return {answer(call, read.error())};
    Invocation& invocation = *read;
    if (message.transfer.present() && !message.transfer.is_number()) return {answer(call, invalid_message())};

    // The raw body came ahead of the command, in the parts of its transfer.
    const bool has_body = message.transfer.present();
    std::vector<std::string> body;
    if (has_body) {
        const auto transfer = whole_number(message.transfer);
        const auto count = whole_number(message.parts);
        if (!transfer || closed_transfers_.count(*transfer)) return {answer(call, invalid_message())};
        closed_transfers_.insert(*transfer);
        if (auto staged = transfers_.find(*transfer); staged != transfers_.end()) {
            body = std::move(staged->second.parts);
            transfers_.erase(staged);
        }
        if (!count || *count != static_cast<std::int64_t>(body.size()))
            return {answer(call, make_error(ErrorKind::Invalid, "invalid command body"))};
    }

    const auto service = service_of(invocation.command);
    if (!service || !services_.count(*service)) return {answer(call, make_error(ErrorKind::NotFound, not_found_message(invocation.command)))};
    if (invocation.command == kSave) {
        Result<SaveDialogOptions> options = parse_save_options(invocation.args);
        if (!options) return {answer(call, options.error())};
        pending_.emplace(call, Waiting::Dialog);
        return {OpenSaveDialog{call, std::move(*options)}};
    }
    if (invocation.command == kWrite) {
        Result<FileWrite> target = prepare_write(granted_, invocation, has_body);
        if (!target) return {answer(call, target.error())};
        pending_.emplace(call, Waiting::Write);
        return {StartWrite{call, std::move(*target), std::move(body)}};
    }
    return {answer(call, make_error(ErrorKind::NotFound, not_found_message(invocation.command)))};
}

std::vector<Effect> BridgeProtocol::dialog_answered(CallId call, std::optional<std::string> path) {
    auto it = pending_.find(call);
    if (it == pending_.end() || it->second != Waiting::Dialog) return {};  // answered already, or its document is gone
    pending_.erase(it);
    if (!path) return {answer(call, json::Value(nullptr))};
    // The chosen path stays writable for the rest of the run.
    granted_.grant(*path);
    return {answer(call, json::Value(*path))};
}

std::vector<Effect> BridgeProtocol::write_finished(CallId call, Result<void> outcome) {
    auto it = pending_.find(call);
    if (it == pending_.end() || it->second != Waiting::Write) return {};
    pending_.erase(it);
    if (!outcome) return {answer(call, outcome.error())};
    return {answer(call, json::Value(nullptr))};
}

std::vector<Effect> BridgeProtocol::document_committed() {
    key_.clear();
    awaiting_key_ = true;
    transfers_.clear();
    closed_transfers_.clear();
    std::vector<Effect> effects;
    effects.reserve(pending_.size() * 2);
    for (const auto& [call, waiting] : pending_) {
        effects.emplace_back(std::in_place_type<Forget>, call);
        if (waiting == Waiting::Dialog) effects.emplace_back(std::in_place_type<CloseDialog>, call);
    }
    pending_.clear();
    return effects;
}

Result<void> write_body(const FileWrite& target, std::vector<std::string>& body) {
    Bytes bytes;
    for (auto& part : body) {
        auto decoded = base64_decode(part);
        std::string().swap(part);
        if (!decoded) {
            body.clear();
            return make_error(ErrorKind::Invalid, "invalid command body");
        }
        bytes.insert(bytes.end(), decoded->begin(), decoded->end());
    }
    body.clear();
    return write_file(target, bytes);
}

}  // namespace veltrim::platform
