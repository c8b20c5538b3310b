// The platform's command channel without any toolkit: the message the page's bridge sends,
// the app origin, the save dialog's options and the text-file write with its granted paths.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../context/asset_table.hpp"
#include "../context/json.hpp"

namespace veltrim::platform {

// The app's own origin: a custom scheme under a fixed local host name, the same at every start.
inline constexpr std::string_view kAppScheme = "veltrim";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "veltrim://localhost";

// True when the address belongs to the app's origin (scheme and host, no port, no user info).
bool is_app_origin(std::string_view uri);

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

// Writes the raw body to the file named by the percent-encoded `path` header, creating or
// truncating it. Throws CommandError ("forbidden path: " + path when it was never granted).
void write_text_file(const GrantedPaths& granted, const Invocation& call);

}  // namespace veltrim::platform
