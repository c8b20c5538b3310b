/*
 * Parses and checks the messages the page's bridge sends, then carries out the text-file write
 * those messages can ask for. parse_invocation turns the JSON into an Invocation, using
 * base64_decode for the body and HeaderLess for case-blind header names. parse_save_options reads
 * the save dialog's options from its arguments. The paths the user picked are stored in
 * GrantedPaths in normalize_absolute's form. write_text_file looks up the same form, so a path
 * given with extra "." or ".." parts or trailing slashes still matches its grant. Every malformed
 * input ends in a CommandError.
 */
#include "commands.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace veltrim::platform {

bool is_app_origin(std::string_view uri) {
    auto sep = uri.find("://");
    if (sep == std::string_view::npos || uri.substr(0, sep) != kAppScheme) return false;
    std::string_view rest = uri.substr(sep + 3);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    return authority == kAppHost;
}

// Only ASCII letters are folded, so "Path" and "path" are equivalent keys. When one name is a
// prefix of the other, the shorter sorts first.
bool HeaderLess::operator()(std::string_view a, std::string_view b) const {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::optional<Bytes> base64_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // Only padded input is accepted. Unpadded text such as "QQ" fails this length check.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            char c = text[i + j];
            // '=' counts as padding only in the last two places of the final group. Anywhere else
            // it fails value() and the whole decode fails.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                v[j] = 0;
                ++pad;
            } else if (pad > 0 || (v[j] = value(c)) < 0) {
                return std::nullopt;
            }
        }
        // The four 6-bit values pack into 24 bits. For "QQ==", Q is 16, so n is 0x400000, and with
        // pad 2 only the byte 0x40 is kept.
        unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

Invocation parse_invocation(std::string_view message) {
    json::Value doc;
    try {
        doc = json::parse(message);
    } catch (const json::ParseError&) {
        throw CommandError("invalid command message");
    }
    const json::Value* cmd = doc.find("cmd");
    if (!cmd || !cmd->is_string() || cmd->as_string().empty()) throw CommandError("invalid command message");
    Invocation call;
    call.command = cmd->as_string();
    // A missing or null "args" still leaves an empty object, so commands can look up keys without
    // checking the type first.
    call.args = json::Object{};
    if (const json::Value* args = doc.find("args"); args && !args->is_null()) {
        if (!args->is_object()) throw CommandError("command arguments must be an object");
        call.args = *args;
    }
    if (const json::Value* body = doc.find("body"); body && !body->is_null()) {
        if (!body->is_string()) throw CommandError("invalid command body");
        auto bytes = base64_decode(body->as_string());
        if (!bytes) throw CommandError("invalid command body");
        call.body = std::move(*bytes);
    }
    if (const json::Value* headers = doc.find("headers"); headers && !headers->is_null()) {
        if (!headers->is_object()) throw CommandError("invalid command headers");
        for (const auto& [name, value] : headers->as_object()) {
            if (!value.is_string()) throw CommandError("invalid command headers");
            // Names that differ only in case land on one entry, and the value assigned last wins.
            call.headers[name] = value.as_string();
        }
    }
    return call;
}

SaveDialogOptions parse_save_options(const json::Value& args) {
    SaveDialogOptions out;
    const json::Value* options = args.find("options");
    if (!options || options->is_null()) return out;
    if (!options->is_object()) throw CommandError("invalid save dialog options");
    // Absent and null fields both give an empty string. Any other non-string value rejects the
    // whole options object.
    auto text = [&](const json::Value& holder, std::string_view key) -> std::string {
        const json::Value* v = holder.find(key);
        if (!v || v->is_null()) return {};
        if (!v->is_string()) throw CommandError("invalid save dialog options");
        return v->as_string();
    };
    out.title = text(*options, "title");
    out.default_path = text(*options, "defaultPath");
    if (const json::Value* filters = options->find("filters"); filters && !filters->is_null()) {
        if (!filters->is_array()) throw CommandError("invalid save dialog options");
        for (const auto& f : filters->as_array()) {
            if (!f.is_object()) throw CommandError("invalid save dialog options");
            FileFilter filter{text(f, "name"), {}};
            if (const json::Value* exts = f.find("extensions"); exts && !exts->is_null()) {
                if (!exts->is_array()) throw CommandError("invalid save dialog options");
                for (const auto& e : exts->as_array()) {
                    if (!e.is_string()) throw CommandError("invalid save dialog options");
                    filter.extensions.push_back(e.as_string());
                }
            }
            out.filters.push_back(std::move(filter));
        }
    }
    return out;
}

std::optional<std::string> normalize_absolute(std::string_view path) {
    // An embedded NUL is refused because the path later reaches fopen as a C string and would be
    // cut short there.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path p{std::string(path)};
    if (!p.is_absolute()) return std::nullopt;
    std::string normal = p.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

void GrantedPaths::grant(std::string_view path) {
    // A relative or empty path is ignored silently, so it can never be allowed later.
    if (auto normal = normalize_absolute(path)) paths_.insert(*normal);
}

bool GrantedPaths::allows(std::string_view path) const {
    auto normal = normalize_absolute(path);
    return normal && paths_.count(*normal) > 0;
}

void write_text_file(const GrantedPaths& granted, const Invocation& call) {
    auto header = call.headers.find("path");
    if (header == call.headers.end()) throw CommandError("missing path header");
    auto path = percent_decode(header->second);
    if (!path) throw CommandError("invalid path header");
    // The options header is only checked to be valid JSON; nothing in it affects the write.
    if (auto options = call.headers.find("options"); options != call.headers.end()) {
        try {
            json::parse(options->second);
        } catch (const json::ParseError&) {
            throw CommandError("invalid options header");
        }
    }
    if (!call.body) throw CommandError("missing file contents");
    if (!granted.allows(*path)) throw CommandError("forbidden path: " + *path);

    // allows() has already returned true, so the normalisation succeeds here and the file opened
    // is the granted form of the path.
    const std::string target = *normalize_absolute(*path);
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // "wb" creates the file or truncates it. The Closer closes the file if a later throw leaves
    // this scope.
    std::unique_ptr<std::FILE, Closer> file(std::fopen(target.c_str(), "wb"));
    if (!file) throw CommandError("failed to open " + *path + ": " + std::strerror(errno));
    const Bytes& bytes = *call.body;
    // An empty body skips fwrite, but the file has still been truncated to zero length.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw CommandError("failed to write " + *path + ": " + std::strerror(errno));
    // The file is released before fclose so that a failed close, which can lose buffered data, is
    // reported instead of being ignored by the deleter.
    if (std::fclose(file.release()) != 0) throw CommandError("failed to write " + *path + ": " + std::strerror(errno));
}

}  // namespace veltrim::platform
