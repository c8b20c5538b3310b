// The messages of the page's command bridge, without any toolkit: the command with its
// arguments and headers, the parts of a raw body that travel ahead of it, and their checks.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "asset_table.hpp"
#include "json.hpp"
#include "permissions.hpp"
#include "result.hpp"

namespace veltrim::platform {

// Header names compared without regard to case.
struct HeaderLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using Headers = std::map<std::string, std::string, HeaderLess>;

struct Invocation {
    std::string command;
    json::Value args;  // a JSON object (empty when the page sent none)
    Headers headers;
};

// The bridge's message: {"cmd": text, "args": object|null, "headers": {..}}. Invalid when it is
// not that.
Result<Invocation> parse_invocation(std::string_view message);

// The same for a caller: a command outside the caller's grant is refused ("Command <name> not
// allowed by ACL") before anything else of the message is looked at.
Result<Invocation> read_invocation(std::string_view message, const PermissionTable& table, const CommandCaller& caller);

// A raw body travels ahead of its command in parts of Base64 text, each naming the command. A
// part whose command is outside the caller's grant is refused as the command itself is
// ("Command <name> not allowed by ACL"), before anything else of the part is looked at; a part
// that names no command is "invalid command message".
Result<void> check_body_part(const std::optional<std::string>& command, const PermissionTable& table,
                       const CommandCaller& caller);

// The page's message that is not what the bridge sends.
inline Error invalid_message() { return make_error(ErrorKind::Invalid, "invalid command message"); }

// The bytes of one part's Base64 text (padded, no other characters); none when it is not that.
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace veltrim::platform
