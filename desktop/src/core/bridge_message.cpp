/*
 * Compares header names, decodes base64, and reads bridge messages into an Invocation. A message
 * is parsed as JSON and must carry a non-empty "cmd" string. read_invocation checks that command
 * against the permission table before it reads "args" and "headers". parse_invocation skips that
 * check, and check_body_part checks a command taken from elsewhere.
 */
#include "bridge_message.hpp"

#include <algorithm>

namespace veltrim::platform {

// Orders names ASCII-case-insensitively, so "Content-Type" and "content-type" compare equal. When
// one name is a prefix of the other, the shorter one comes first.
bool HeaderLess::operator()(std::string_view a, std::string_view b) const {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// The length must be a multiple of four. '=' may appear only in the last group, at its third or
// fourth place, and nothing may follow it: "TWE=" gives "Ma", while "AB=C" fails. Empty text gives
// no bytes.
std::optional<Bytes> base64_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            char c = text[i + j];
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                v[j] = 0;
                ++pad;
            } else if (pad > 0 || (v[j] = value(c)) < 0) {
                return std::nullopt;
            }
        }
        unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

namespace {

std::optional<std::string> command_of(const json::Value& doc) {
    const json::Value* cmd = json::find(doc, "cmd");
    if (!cmd || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) return std::nullopt;
    return cmd->get<std::string>();
}

// A missing or null "args" leaves an empty object, and any other non-object is an error. Every
// header value must be a string, and a name already present has its value replaced.
Result<Invocation> invocation_of(json::Value& doc, std::string command) {
    Invocation call;
    call.command = std::move(command);
    call.args = json::Value::object();
    if (auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
        if (!args->is_object()) return make_error(ErrorKind::Invalid, "command arguments must be an object");
        call.args = std::move(*args);
    }
    if (const json::Value* headers = json::find(doc, "headers"); headers && !headers->is_null()) {
        if (!headers->is_object()) return make_error(ErrorKind::Invalid, "invalid command headers");
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string()) return make_error(ErrorKind::Invalid, "invalid command headers");
            call.headers[name] = value.get<std::string>();
        }
    }
    return call;
}

}  // namespace

// Runs no permission check; read_invocation runs the same steps with one.
Result<Invocation> parse_invocation(std::string_view message) {
    auto doc = json::parse(message);
    if (!doc) return invalid_message();
    auto command = command_of(*doc);
    if (!command) return invalid_message();
    return invocation_of(*doc, std::move(*command));
}

Result<Invocation> read_invocation(std::string_view message, const PermissionTable& table, const CommandCaller& caller) {
    auto doc = json::parse(message);
    if (!doc) return invalid_message();
    auto command = command_of(*doc);
    if (!command) return invalid_message();
    if (auto allowed = check_command(table, *command, caller); !allowed) return allowed.error();
    return invocation_of(*doc, std::move(*command));
}

// An absent or empty command counts as an invalid message before the permission check is made.
Result<void> check_body_part(const std::optional<std::string>& command, const PermissionTable& table,
                       const CommandCaller& caller) {
    if (!command || command->empty()) return invalid_message();
    return check_command(table, *command, caller);
}

}  // namespace veltrim::platform
