// Build-time generator of the shell's embedded data.
//
//   veltrim-gen assets  <web dist folder> <out.cpp>
//       every file of the folder, Brotli-compressed (pictures as uncompressed meta-blocks), as
//       the AssetTable with the script hashes of the HTML files' inline scripts
//   veltrim-gen icons   <out.cpp> <size>=<png file>...
//       the executable's icon images
//   veltrim-gen context <app.json> <build.json> <capabilities folder> <catalogue.json> <out.cpp>
//       the configuration, the identity, the permission catalogue and the resolved table
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../src/core/json.hpp"
#include "brotli_stored.hpp"

namespace fs = std::filesystem;
using veltrim::json::Value;
using Bytes = std::vector<std::uint8_t>;

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of a result, or the run fails with its error, told where.
template <class T>
T checked(veltrim::Result<T> result, const std::string& where) {
    if (!result) fail(where + ": " + result.error().message);
    return std::move(result).value();
}

Value read_json(const fs::path& path) {
    Bytes bytes = read_file(path);
    return checked(veltrim::json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                   path.string());
}

void write_if_changed(const fs::path& path, const std::string& text) {
    if (fs::exists(path)) {
        Bytes old = read_file(path);
        if (std::string(old.begin(), old.end()) == text) return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) fail("cannot write " + path.string());
}

// A C++ string literal; bytes outside printable ASCII as octal escapes.
std::string cpp_string(std::string_view s) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// ---- assets ---------------------------------------------------------------------------------

Bytes brotli_compress(const Bytes& data, bool text) {
    size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    Bytes out(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                               data.size(), data.data(), &size, out.data()))
        fail("Brotli compression failed");
    out.resize(size);
    return out;
}

bool is_picture(const std::string& key) {
    static const std::set<std::string> kPictures = {".png", ".webp", ".jpg", ".jpeg", ".gif", ".avif", ".ico"};
    std::string ext = fs::path(key).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return kPictures.count(ext) > 0;
}

bool is_text(const std::string& key) {
    static const std::set<std::string> kText = {".html", ".js", ".mjs", ".css", ".json", ".svg", ".txt", ".map"};
    return kText.count(fs::path(key).extension().string()) > 0;
}

std::string sha256_source(std::string_view script) {
    g_autoptr(GChecksum) sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
    guint8 digest[32];
    gsize len = sizeof digest;
    g_checksum_get_digest(sum, digest, &len);
    g_autofree gchar* b64 = g_base64_encode(digest, len);
    return std::string("'sha256-") + b64 + "'";
}

// Hashes of the inline scripts (a <script> element without a src attribute) of an HTML text.
std::vector<std::string> inline_script_hashes(const std::string& html) {
    std::vector<std::string> out;
    std::string lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        size_t tag_end = lower.find('>', at);
        if (tag_end == std::string::npos) break;
        std::string tag = lower.substr(at, tag_end - at);
        size_t close = lower.find("</script", tag_end);
        if (close == std::string::npos) break;
        bool external = tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos ||
                        tag.find("\nsrc=") != std::string::npos;
        bool data_block = tag.find("application/json") != std::string::npos ||
                          tag.find("application/ld+json") != std::string::npos;
        if (!external && !data_block) out.push_back(sha256_source(std::string_view(html).substr(tag_end + 1, close - tag_end - 1)));
        at = close;
    }
    return out;
}

void emit_bytes(std::ostringstream& out, const std::string& name, const Bytes& data) {
    out << "alignas(16) const std::uint8_t " << name << "[] = {";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 24 == 0) out << "\n";
        out << static_cast<unsigned>(data[i]) << ',';
    }
    if (data.empty()) out << "0";
    out << "\n};\n";
}

int gen_assets(const fs::path& dist, const fs::path& out_path) {
    if (!fs::is_directory(dist)) fail("front-end folder " + dist.string() + " is missing: build the front end first");
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        files.emplace(key, entry.path());
    }
    if (files.empty()) fail("front-end folder " + dist.string() + " is empty");

    std::ostringstream out;
    out << "// Generated from the built front end. Do not edit.\n#include \"core/asset_table.hpp\"\n\n"
           "namespace veltrim {\nnamespace {\n";
    std::ostringstream entries, pages;
    size_t index = 0, stored_total = 0, raw_total = 0;
    for (const auto& [key, path] : files) {
        Bytes raw = read_file(path);
        Bytes stored = is_picture(key) ? veltrim::tools::brotli_stored(raw) : brotli_compress(raw, is_text(key));
        raw_total += raw.size();
        stored_total += stored.size();
        std::string name = "kAsset" + std::to_string(index++);
        emit_bytes(out, name, stored);
        entries << "        {" << cpp_string(key) << ", {" << name << ", " << stored.size() << "}},\n";
        if (fs::path(key).extension() == ".html") {
            auto hashes = inline_script_hashes(std::string(raw.begin(), raw.end()));
            if (!hashes.empty()) {
                pages << "        {" << cpp_string(key) << ", {";
                for (auto& h : hashes) pages << cpp_string(h) << ", ";
                pages << "}},\n";
            }
        }
    }
    out << "}  // namespace\n\n// " << files.size() << " files, " << stored_total << " bytes stored, " << raw_total
        << " bytes decompressed.\nAssetTable embedded_asset_table() {\n    return AssetTable(\n        {\n"
        << entries.str() << "        },\n        {},\n        {\n" << pages.str() << "        });\n}\n\n}  // namespace veltrim\n";
    write_if_changed(out_path, out.str());
    return 0;
}

// ---- icons ----------------------------------------------------------------------------------

int gen_icons(const fs::path& out_path, const std::vector<std::string>& items) {
    std::ostringstream out, list;
    out << "// Generated from the application icons. Do not edit.\n#include \"core/embedded_icons.hpp\"\n\n"
           "namespace veltrim::platform {\nnamespace {\n";
    size_t index = 0;
    for (const auto& item : items) {
        auto eq = item.find('=');
        if (eq == std::string::npos) fail("icon argument must be <size>=<file>: " + item);
        Bytes png = read_file(item.substr(eq + 1));
        std::string name = "kIcon" + std::to_string(index++);
        emit_bytes(out, name, png);
        list << "        {" << std::stoi(item.substr(0, eq)) << ", {" << name << ", " << png.size() << "}},\n";
    }
    out << "}  // namespace\n\nstd::vector<EmbeddedIcon> embedded_icons() {\n    return {\n" << list.str()
        << "    };\n}\n\n}  // namespace veltrim::platform\n";
    write_if_changed(out_path, out.str());
    return 0;
}

// ---- context --------------------------------------------------------------------------------

const Value& member(const Value& object, std::string_view key, const std::string& where) {
    const Value* v = veltrim::json::find(object, key);
    if (!v) fail(where + ": missing \"" + std::string(key) + "\"");
    return *v;
}

std::string text_of(const Value& object, std::string_view key, const std::string& where) {
    auto text = veltrim::json::as_string(member(object, key, where));
    if (!text) fail(where + ": \"" + std::string(key) + "\" must be a string");
    return std::string(*text);
}

double number_of(const Value& v, const std::string& where) { return checked(veltrim::json::as_number(v), where); }

std::string number_literal(double d) {
    std::ostringstream s;
    s << d;
    std::string t = s.str();
    if (t.find_first_of(".e") == std::string::npos) t += ".0";
    return t;
}

std::string strings_literal(const std::vector<std::string>& items) {
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + cpp_string(items[i]);
    return out + "}";
}

std::vector<std::string> strings_of(const Value& v, const std::string& where) {
    std::vector<std::string> out;
    auto items = veltrim::json::as_array(v);
    if (!items) fail(where + " must be a list");
    for (const auto& item : **items) {
        auto text = veltrim::json::as_string(item);
        if (!text) fail(where + " must hold texts");
        out.emplace_back(*text);
    }
    return out;
}

std::string window_literal(const Value& w) {
    static const std::vector<std::pair<std::string, std::string>> kFlags = {
        {"create", "create"},
        {"center", "center"},
        {"resizable", "resizable"},
        {"maximizable", "maximizable"},
        {"minimizable", "minimizable"},
        {"closable", "closable"},
        {"decorations", "decorations"},
        {"shadow", "shadow"},
        {"visible", "visible"},
        {"focus", "focus"},
        {"focusable", "focusable"},
        {"dragDropEnabled", "drag_drop_enabled"},
        {"maximized", "maximized"},
        {"fullscreen", "fullscreen"},
        {"transparent", "transparent"},
        {"alwaysOnTop", "always_on_top"},
        {"alwaysOnBottom", "always_on_bottom"},
        {"visibleOnAllWorkspaces", "visible_on_all_workspaces"},
        {"contentProtected", "content_protected"},
        {"skipTaskbar", "skip_taskbar"},
        {"incognito", "incognito"},
        {"zoomHotkeysEnabled", "zoom_hotkeys_enabled"},
        {"browserExtensionsEnabled", "browser_extensions_enabled"},
        {"javascriptDisabled", "javascript_disabled"},
        {"useHttpsScheme", "use_https_scheme"},
    };
    static const std::vector<std::pair<std::string, std::string>> kSizes = {
        {"minWidth", "min_width"}, {"minHeight", "min_height"}, {"maxWidth", "max_width"},
        {"maxHeight", "max_height"}, {"x", "x"},                {"y", "y"},
    };
    std::set<std::string> known = {"label", "url", "title", "width", "height"};
    std::ostringstream out;
    out << "    {\n        MainWindowSettings w;\n";
    out << "        w.label = " << cpp_string(text_of(w, "label", "window")) << ";\n";
    out << "        w.url = " << cpp_string(text_of(w, "url", "window")) << ";\n";
    out << "        w.title = " << cpp_string(text_of(w, "title", "window")) << ";\n";
    out << "        w.width = " << number_literal(number_of(member(w, "width", "window"), "window: width")) << ";\n";
    out << "        w.height = " << number_literal(number_of(member(w, "height", "window"), "window: height")) << ";\n";
    for (auto& [json_name, field] : kSizes) {
        known.insert(json_name);
        if (const Value* v = veltrim::json::find(w, json_name); v && !v->is_null())
            out << "        w." << field << " = " << number_literal(number_of(*v, "window: " + json_name)) << ";\n";
    }
    for (auto& [json_name, field] : kFlags) {
        known.insert(json_name);
        if (const Value* v = veltrim::json::find(w, json_name))
            out << "        w." << field << " = " << (checked(veltrim::json::as_bool(*v), "window: " + json_name) ? "true" : "false")
                << ";\n";
    }
    for (auto& [key, _] : *checked(veltrim::json::as_object(w), "window"))
        if (!known.count(key)) fail("window: unknown setting \"" + key + "\"");
    out << "        c.windows.push_back(std::move(w));\n    }\n";
    return out.str();
}

int gen_context(const fs::path& app_json, const fs::path& build_json, const fs::path& capabilities_dir,
                const fs::path& catalogue_json, const fs::path& out_path) {
    const Value app = read_json(app_json);
    const Value build = read_json(build_json);
    const Value catalogue = read_json(catalogue_json);
    const std::string service_origin = text_of(build, "serviceOrigin", build_json.string());

    std::ostringstream out;
    out << "// Generated from app.json, config/build.json and the capabilities. Do not edit.\n"
           "#include \"core/app_context.hpp\"\n\nnamespace veltrim {\n\n";

    // Configuration.
    out << "AppConfiguration built_configuration() {\n    AppConfiguration c;\n";
    out << "    c.product_name = " << cpp_string(text_of(app, "productName", "app.json")) << ";\n";
    out << "    c.version = " << cpp_string(text_of(app, "version", "app.json")) << ";\n";
    out << "    c.identifier = " << cpp_string(text_of(app, "identifier", "app.json")) << ";\n";
    const Value& section = member(app, "app", "app.json");
    for (const auto& w : *checked(veltrim::json::as_array(member(section, "windows", "app")), "app: windows"))
        out << window_literal(w);
    const Value& security = member(section, "security", "app");
    for (const auto& directive : *checked(veltrim::json::as_array(member(security, "csp", "security")), "security: csp")) {
        std::vector<std::string> parts = strings_of(directive, "csp directive");
        if (parts.empty()) fail("empty csp directive");
        std::vector<std::string> sources;
        for (size_t i = 1; i < parts.size(); ++i)
            sources.push_back(parts[i] == "{serviceOrigin}" ? service_origin : parts[i]);
        out << "    c.csp.push_back({" << cpp_string(parts[0]) << ", " << strings_literal(sources) << "});\n";
    }
    const Value& build_part = member(app, "build", "app.json");
    out << "    c.dev_url = " << cpp_string(text_of(build_part, "devUrl", "build")) << ";\n";
    out << "    c.frontend_dist = " << cpp_string(text_of(build_part, "frontendDist", "build")) << ";\n";
    out << "    c.bundle_icons = "
        << strings_literal(strings_of(member(member(app, "bundle", "app.json"), "icon", "bundle"), "bundle icons"))
        << ";\n";
    out << "    return c;\n}\n\n";

    // Identity.
    const Value& package = member(app, "package", "app.json");
    out << "BuiltIdentity built_identity() {\n    return {" << cpp_string(text_of(app, "productName", "app.json")) << ", "
        << cpp_string(text_of(app, "version", "app.json")) << ", " << cpp_string(text_of(package, "authors", "package"))
        << ", " << cpp_string(text_of(package, "description", "package")) << ", "
        << cpp_string(text_of(package, "name", "package")) << "};\n}\n\n";

    // Catalogue.
    const Value& permissions = member(catalogue, "permissions", "catalogue");
    const Value& sets = member(catalogue, "sets", "catalogue");
    out << "PermissionManifests built_permission_manifests() {\n    PermissionManifests m;\n";
    for (const auto& [id, p] : *checked(veltrim::json::as_object(permissions), "catalogue: permissions"))
        out << "    m.permissions.emplace(" << cpp_string(id) << ", Permission{" << cpp_string(text_of(p, "service", id))
            << ", " << strings_literal(strings_of(member(p, "commands", id), id)) << "});\n";
    for (const auto& [id, members] : *checked(veltrim::json::as_object(sets), "catalogue: sets"))
        out << "    m.sets.emplace(" << cpp_string(id) << ", std::vector<std::string>" << strings_literal(strings_of(members, id))
            << ");\n";
    out << "    return m;\n}\n\n";

    // The capabilities resolved into single commands.
    std::map<std::string, Value> capabilities;
    for (const auto& entry : fs::directory_iterator(capabilities_dir)) {
        if (entry.path().extension() != ".json") continue;
        Value cap = read_json(entry.path());
        capabilities.emplace(text_of(cap, "identifier", entry.path().string()), std::move(cap));
    }
    std::map<std::string, std::vector<std::string>> table;  // command -> entry literals
    std::function<void(const std::string&, const std::string&, int)> resolve = [&](const std::string& id,
                                                                                 const std::string& entry, int depth) {
        if (depth > 16) fail("permission set " + id + " includes itself");
        if (const Value* set = veltrim::json::find(sets, id)) {
            for (const auto& member_id : strings_of(*set, id)) resolve(member_id, entry, depth + 1);
            return;
        }
        const Value* p = veltrim::json::find(permissions, id);
        if (!p) fail("unknown permission " + id);
        for (const auto& command : strings_of(member(*p, "commands", id), id)) {
            auto& entries = table["plugin:" + text_of(*p, "service", id) + "|" + command];
            if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
        }
    };
    for (const auto& cap_id : strings_of(member(security, "capabilities", "security"), "capabilities")) {
        auto it = capabilities.find(cap_id);
        if (it == capabilities.end()) fail("capability " + cap_id + " not found in " + capabilities_dir.string());
        const Value& cap = it->second;
        bool local = checked(veltrim::json::as_bool(member(cap, "local", cap_id)), cap_id + ": local");
        std::string entry = std::string("{") + (local ? "OriginKind::Local" : "OriginKind::Remote") + ", " +
                            strings_literal(strings_of(member(cap, "windows", cap_id), cap_id)) + ", {}, std::nullopt}";
        for (const auto& id : strings_of(member(cap, "permissions", cap_id), cap_id)) resolve(id, entry, 0);
    }
    out << "// " << table.size() << " commands.\nPermissionTable built_permission_table() {\n    PermissionTable t;\n";
    for (const auto& [command, entries] : table) {
        out << "    t.emplace(" << cpp_string(command) << ", std::vector<PermissionEntry>{";
        for (const auto& e : entries) out << e << ", ";
        out << "});\n";
    }
    out << "    return t;\n}\n\n}  // namespace veltrim\n";
    write_if_changed(out_path, out.str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 + 1 && args[0] == "assets") return gen_assets(args[1], args[2]);
        if (args.size() >= 2 && args[0] == "icons")
            return gen_icons(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
        if (args.size() == 6 && args[0] == "context") return gen_context(args[1], args[2], args[3], args[4], args[5]);
        std::cerr << "usage: veltrim-gen assets <dist> <out.cpp> | icons <out.cpp> <size>=<png>... | "
                     "context <app.json> <build.json> <capabilities> <catalogue.json> <out.cpp>\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "veltrim-gen: " << e.what() << '\n';
        return 1;
    }
}
