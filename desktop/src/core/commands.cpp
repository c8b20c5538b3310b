/*
 * Implements the toolkit-free parts of the command channel: recognising the app origin, answering
 * its GET and HEAD requests, and turning the bridge's JSON message into an Invocation.
 * parse_invocation and read_invocation take the same path through read_message, command_of and
 * invocation_of, and read_invocation adds the permission check between reading the command name
 * and reading anything else. Save-dialog options come from the arguments. A write goes through
 * prepare_write, which checks the path header against the GrantedPaths filled by grant, and then
 * write_file puts the bytes on disk. Failures are thrown as CommandError, whose text is what the
 * page sees.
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

// The status starts at 200. HEAD still looks up the asset so its headers can be sent, but
// with_body is false.
AppAnswer answer_app_request(const AssetTable& table, std::string_view method, std::string_view path) {
    AppAnswer answer;
    if (method != "GET" && method != "HEAD") {
        answer.status = 405;
        answer.with_body = false;
        return answer;
    }
    answer.with_body = method == "GET";
    answer.asset = serve_asset(table, path);
    if (!answer.asset) answer.status = 404;
    return answer;
}

// Only ASCII letters are folded, so "Path" and "path" compare equal and share one map entry. When
// one name is a prefix of the other, the shorter one sorts first: "pat" comes before "path".
bool HeaderLess::operator()(std::string_view a, std::string_view b) const {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Returns an empty result for empty text. A length that is not a multiple of 4 is rejected, so
// eight characters give six bytes.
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
            // '=' is accepted only in the third or fourth place of the last group. Once padding
            // starts, any later non-'=' character fails, so "A==A" and "A=A=" are both rejected.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                v[j] = 0;
                ++pad;
            } else if (pad > 0 || (v[j] = value(c)) < 0) {
                return std::nullopt;
            }
        }
        unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // One '=' drops the low byte and two drop the low two, so a final group with one pad
        // yields 2 bytes and one with two pads yields 1.
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

namespace {

json::Value read_message(std::string_view message) {
    try {
        return json::parse(message);
    } catch (const json::ParseError&) {
        // The parser's exception type is turned into CommandError so that callers only need to
        // handle one kind of failure.
        throw CommandError("invalid command message");
    }
}

std::string command_of(const json::Value& doc) {
    const json::Value* cmd = json::find(doc, "cmd");
    // A command name that is missing, not a string, or empty all give the same error.
    if (!cmd || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
        throw CommandError("invalid command message");
    return cmd->get<std::string>();
}

Invocation invocation_of(json::Value& doc, std::string command) {
    Invocation call;
    call.command = std::move(command);
    call.args = json::Value::object();
    // A missing or null "args" becomes an empty object, so later lookups can rely on having an
    // object.
    if (auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
        if (!args->is_object()) throw CommandError("command arguments must be an object");
        call.args = std::move(*args);
    }
    if (const json::Value* body = json::find(doc, "body"); body && !body->is_null()) {
        if (!body->is_string()) throw CommandError("invalid command body");
        auto bytes = base64_decode(body->get_ref<const std::string&>());
        if (!bytes) throw CommandError("invalid command body");
        call.body = std::move(*bytes);
    }
    if (const json::Value* headers = json::find(doc, "headers"); headers && !headers->is_null()) {
        if (!headers->is_object()) throw CommandError("invalid command headers");
        // Every header value must be a string. Names that differ only in case collapse into one
        // entry, and the later one in iteration order wins.
        for (const auto& [name, value] : headers->items()) {
            if (!value.is_string()) throw CommandError("invalid command headers");
            call.headers[name] = value.get<std::string>();
        }
    }
    return call;
}

}  // namespace

Invocation parse_invocation(std::string_view message) {
    json::Value doc = read_message(message);
    std::string command = command_of(doc);
    return invocation_of(doc, std::move(command));
}

Invocation read_invocation(std::string_view message, const PermissionTable& table, const CommandCaller& caller) {
    json::Value doc = read_message(message);
    std::string command = command_of(doc);
    // The refusal happens before invocation_of, so a refused command never has its args, body or
    // headers checked, and any errors in them are never reported.
    if (auto refused = check_command(table, command, caller)) throw CommandError(*refused);
    return invocation_of(doc, std::move(command));
}

SaveDialogOptions parse_save_options(const json::Value& args) {
    SaveDialogOptions out;
    const json::Value* options = json::find(args, "options");
    // A missing or null "options" gives default options. Inside it, null fields count as missing,
    // but a field of the wrong type rejects the whole set.
    if (!options || options->is_null()) return out;
    if (!options->is_object()) throw CommandError("invalid save dialog options");
    auto text = [&](const json::Value& holder, std::string_view key) -> std::string {
        const json::Value* v = json::find(holder, key);
        if (!v || v->is_null()) return {};
        if (!v->is_string()) throw CommandError("invalid save dialog options");
        return v->get<std::string>();
    };
    out.title = text(*options, "title");
    out.default_path = text(*options, "defaultPath");
    if (const json::Value* filters = json::find(*options, "filters"); filters && !filters->is_null()) {
        if (!filters->is_array()) throw CommandError("invalid save dialog options");
        for (const auto& f : *filters) {
            if (!f.is_object()) throw CommandError("invalid save dialog options");
            FileFilter filter{text(f, "name"), {}};
            if (const json::Value* exts = json::find(f, "extensions"); exts && !exts->is_null()) {
                if (!exts->is_array()) throw CommandError("invalid save dialog options");
                for (const auto& e : *exts) {
                    if (!e.is_string()) throw CommandError("invalid save dialog options");
                    filter.extensions.push_back(e.get<std::string>());
                }
            }
            out.filters.push_back(std::move(filter));
        }
    }
    return out;
}

std::optional<std::string> normalize_absolute(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path p{std::string(path)};
    if (!p.is_absolute()) return std::nullopt;
    // Normalising makes "/a/./b/../c" become "/a/c". The loop that follows then strips trailing
    // slashes but keeps a lone "/".
    std::string normal = p.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

void GrantedPaths::grant(std::string_view path) {
    // A relative or empty path is dropped silently, so it can never be allowed later.
    if (auto normal = normalize_absolute(path)) paths_.insert(*normal);
}

// The match is on the exact normalised form: granting "/a/./b" allows "/a/b", but it does not
// allow a file inside "/a/b".
bool GrantedPaths::allows(std::string_view path) const {
    auto normal = normalize_absolute(path);
    return normal && paths_.count(*normal) > 0;
}

// The checks run in a fixed order: the path header, its decoding, that the options header parses
// as JSON (the parsed value is thrown away), that a body is present, and finally the grant.
FileWrite prepare_write(const GrantedPaths& granted, const Invocation& call, bool has_body) {
    auto header = call.headers.find("path");
    if (header == call.headers.end()) throw CommandError("missing path header");
    auto path = percent_decode(header->second);
    if (!path) throw CommandError("invalid path header");
    if (auto options = call.headers.find("options"); options != call.headers.end()) {
        try {
            json::parse(options->second);
        } catch (const json::ParseError&) {
            throw CommandError("invalid options header");
        }
    }
    if (!has_body) throw CommandError("missing file contents");
    if (!granted.allows(*path)) throw CommandError("forbidden path: " + *path);
    // The dereference cannot fail here because allows returned true, which happens only when
    // normalize_absolute succeeded for this path.
    return FileWrite{*normalize_absolute(*path), *path};
}

std::optional<std::string> write_file(const FileWrite& target, std::span<const std::uint8_t> bytes) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // "wb" creates the file or truncates it. The Closer closes the file on every early return.
    std::unique_ptr<std::FILE, Closer> file(std::fopen(target.path.c_str(), "wb"));
    if (!file) return "failed to open " + target.shown + ": " + std::strerror(errno);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return "failed to write " + target.shown + ": " + std::strerror(errno);
    // release() hands the handle to this explicit fclose so its result can be checked and the
    // Closer does not close it a second time.
    if (std::fclose(file.release()) != 0) return "failed to write " + target.shown + ": " + std::strerror(errno);
    return std::nullopt;
}

void write_text_file(const GrantedPaths& granted, const Invocation& call) {
    FileWrite target = prepare_write(granted, call, call.body.has_value());
    // Dereferencing the body is sound because prepare_write throws "missing file contents"
    // whenever the body is absent.
    if (auto error = write_file(target, *call.body)) throw CommandError(*error);
}

}  // namespace veltrim::platform
