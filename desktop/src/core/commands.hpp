// The platform's command channel without any toolkit: the message the page's bridge sends,
// the app origin, the save dialog's options and the text-file write with its granted paths.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.hpp"
#include "json.hpp"
#include "permissions.hpp"

namespace veltrim::platform {

// The app's own origin: a custom scheme under a fixed local host name, the same at every start.
inline constexpr std::string_view kAppScheme = "veltrim";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "veltrim://localhost";

// True when the address belongs to the app's origin (scheme and host, no port, no user info).
bool is_app_origin(std::string_view uri);

// The answer to a request of the app's origin: GET serves the asset, HEAD its headers alone (an
// empty body), and every other method gets 405 with an empty body. The asset is none with 404
// (nothing to serve) and 405.
struct AppAnswer {
    int status = 200;
    std::optional<ServedAsset> asset;
    bool with_body = true;
};
AppAnswer answer_app_request(const AssetTable& table, std::string_view method, std::string_view path);

// A failed command; the message is what the page's promise rejects with.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Header names compared without regard to case.
struct HeaderLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using Headers = std::map<std::string, std::string, HeaderLess>;

struct Invocation {
    std::string command;
    json::Value args;           // a JSON object (empty when the page sent none)
    std::optional<Bytes> body;  // a raw body instead of arguments
    Headers headers;
};

// The bridge's message: {"cmd": text, "args": object|null, "body": base64|null, "headers": {..}}.
Invocation parse_invocation(std::string_view message);

// The same for a caller: a command outside the caller's grant is refused ("Command <name> not
// allowed by ACL") before anything else of the message is looked at.
Invocation read_invocation(std::string_view message, const PermissionTable& table, const CommandCaller& caller);

// A raw body travels ahead of its command in parts, each naming the command. A part whose
// command is outside the caller's grant is refused as the command itself is ("Command <name> not
// allowed by ACL"), before anything else of the part is looked at; a part that names no command
// is "invalid command message". Throws CommandError.
void check_body_part(const std::optional<std::string>& command, const PermissionTable& table,
                     const CommandCaller& caller);

std::optional<Bytes> base64_decode(std::string_view text);

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};
struct SaveDialogOptions {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

// The `options` argument of the save dialog; missing fields stay empty.
SaveDialogOptions parse_save_options(const json::Value& args);

// The absolute, lexically normalised form of a path; none for a relative or empty path.
std::optional<std::string> normalize_absolute(std::string_view path);

// Paths the user chose in the save dialog during this run.
class GrantedPaths {
public:
    void grant(std::string_view path);
    bool allows(std::string_view path) const;

private:
    std::set<std::string> paths_;
};

// A checked file write: the normalised path to open and the path as the page gave it.
struct FileWrite {
    std::string path;
    std::string shown;
};

// Checks the write's headers (`path` percent-encoded, `options` JSON or absent), that it has a
// body, and the grant. Throws CommandError ("forbidden path: " + path when it was never granted).
FileWrite prepare_write(const GrantedPaths& granted, const Invocation& call, bool has_body);

// Makes the file hold exactly the bytes, creating it when it is missing. The bytes go to a new
// file beside it that replaces it only once complete, so the previous file stays whole when the
// write fails or the program ends half-way; the replaced file's mode stays, a symbolic link is
// followed to the file it names, and nothing is left behind on failure. The error text on
// failure. Touches nothing but the file and its temporary, so it may run on any thread.
std::optional<std::string> write_file(const FileWrite& target, std::span<const std::uint8_t> bytes);

// Both steps with the raw body of the call. Throws CommandError.
void write_text_file(const GrantedPaths& granted, const Invocation& call);

}  // namespace veltrim::platform
