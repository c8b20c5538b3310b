// The commands a page may send to the shell, and the check made for every command.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace veltrim {

enum class OriginKind { Local, Remote };

// One place where a command is allowed.
struct PermissionEntry {
    OriginKind origin = OriginKind::Local;
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    std::optional<std::string> scope;
};

// Command name ("plugin:" + service + "|" + command) to the places where it is allowed.
using PermissionTable = std::map<std::string, std::vector<PermissionEntry>, std::less<>>;

// The platform's catalogue from which the table is resolved at build time.
struct Permission {
    std::string service;
    std::vector<std::string> commands;
};
struct PermissionManifests {
    std::map<std::string, Permission, std::less<>> permissions;          // identifier -> commands
    std::map<std::string, std::vector<std::string>, std::less<>> sets;  // identifier -> members
};

// Who sends a command: the window's label and whether the sending page is of the app's own origin.
struct CommandCaller {
    std::string_view window_label;
    bool app_origin = false;
};

// Success when the caller may send the command; otherwise Refused, "Command <name> not allowed
// by ACL".
Result<void> check_command(const PermissionTable& table, std::string_view name, const CommandCaller& caller);

// Glob match of a window label against a pattern ("*" any run, "?" any one character).
bool matches_pattern(std::string_view pattern, std::string_view text);

std::string not_allowed_message(std::string_view name);
std::string not_found_message(std::string_view name);

}  // namespace veltrim
