/*
 * Stores the embedded front end as Brotli entries sorted by key. find does a binary search, and
 * get decompresses the data on each call. serve_asset turns a request path into candidate keys,
 * takes the first one present, and labels it using content_type_for.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace veltrim {

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string_view> global_hashes,
                       std::vector<PageScriptHashes> page_hashes)
    : entries_(std::move(entries)), global_hashes_(std::move(global_hashes)), page_hashes_(std::move(page_hashes)) {}

// Global hashes come first, then those of every page entry whose key matches.
std::vector<std::string> AssetTable::csp_hashes(std::string_view page_key) const {
    std::vector<std::string> out(global_hashes_.begin(), global_hashes_.end());
    for (auto& page : page_hashes_)
        if (page.key == page_key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
    return out;
}

// lower_bound depends on the sorted, unique order that the constructor requires.
const AssetEntry* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) return nullptr;
    return &*it;
}

std::optional<Bytes> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (!entry) return std::nullopt;
    return brotli_decompress(entry->data);
}

// Streams through a 64 KiB buffer and appends each round's output. All the input is supplied at
// once, so any result other than success or needs-more-output, truncation included, gives none.
// Empty input therefore gives none too.
std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> data) {
    using State = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;
    State state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    Bytes out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    size_t available_in = data.size();
    const std::uint8_t* next_in = data.data();
    for (;;) {
        size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.insert(out.end(), chunk.data(), next_out);
        if (r == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0) return std::nullopt;  // trailing bytes after the stream
            return out;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // an error, or input ended before the stream did
    }
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
}  // namespace

// "%2F" decodes to '/'. "%4" at the end fails, because i + 2 reaches the size. A NUL, whether
// literal or written as %00, is rejected.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

// "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and then "/index.html". Keys are
// compared as they are, without resolving "." or ".." segments.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view raw = request_path;
    if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    // A path that does not decode (a stray "%", a NUL byte) names no file: it takes the start page.
    auto decoded = percent_decode(raw);
    std::vector<std::string> candidates;
    if (decoded) {
        std::string path = decoded->empty() ? std::string("index.html") : *decoded;
        // A path without a leading '/', such as the "index.html" default, gets one to match the
        // key form.
        if (path.front() != '/') path.insert(path.begin(), '/');
        candidates = {path, path + ".html", path + "/index.html"};
    }
    candidates.push_back("/index.html");
    for (const auto& key : candidates) {
        if (!table.find(key)) continue;
        auto bytes = table.get(key);
        // When a key is present but its data fails to decompress, the remaining candidates are not
        // tried.
        if (!bytes) return std::nullopt;  // damaged data: answer nothing rather than a wrong file
        std::string type = content_type_for(key, *bytes);
        return ServedAsset{key, std::move(*bytes), std::move(type)};
    }
    return std::nullopt;
}

// The extension match ignores case, so "/App.JS" maps to text/javascript. Only files with no known
// extension fall through to the byte signatures.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> data) {
    static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".avif", "image/avif"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
    };
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto& [ext, type] : kByExtension)
        if (ends_with(lower, ext)) return std::string(type);

    // Compares the signature at the given offset and returns false when the data is too short to
    // hold it.
    auto starts = [&](std::string_view magic, size_t at = 0) {
        if (data.size() < at + magic.size()) return false;
        return std::equal(magic.begin(), magic.end(), data.begin() + at,
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
    if (starts("\xff\xd8\xff")) return "image/jpeg";
    if (starts("GIF8")) return "image/gif";
    if (starts("<!doctype html") || starts("<!DOCTYPE html") || starts("<html")) return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// substr clamps, so a short type simply fails the comparison.
bool is_html(std::string_view content_type) { return content_type.substr(0, 9) == "text/html"; }

}  // namespace veltrim
