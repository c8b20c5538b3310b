#include "permissions.hpp"

namespace veltrim {

std::string not_allowed_message(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string not_found_message(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool matches_pattern(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Result<void> check_command(const PermissionTable& table, std::string_view name, const CommandCaller& caller) {
    auto it = table.find(name);
    if (it != table.end()) {
        for (const auto& entry : it->second) {
            if (entry.origin == OriginKind::Local && !caller.app_origin) continue;
            for (const auto& pattern : entry.window_patterns)
                if (matches_pattern(pattern, caller.window_label)) return {};
        }
    }
    return make_error(ErrorKind::Refused, not_allowed_message(name));
}

}  // namespace veltrim
