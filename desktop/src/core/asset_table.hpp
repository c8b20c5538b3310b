// The embedded front end: every file of the built web folder, Brotli-compressed, under its key
// (the file's path below that folder with a leading "/").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrim {

using Bytes = std::vector<std::uint8_t>;

struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> data;  // Brotli stream
};

struct PageScriptHashes {
    std::string_view key;
    std::vector<std::string_view> hashes;
};

class AssetTable {
public:
    AssetTable() = default;
    // Entries must be sorted by key with no key twice (the generator emits them so).
    AssetTable(std::vector<AssetEntry> entries, std::vector<std::string_view> global_hashes,
               std::vector<PageScriptHashes> page_hashes);

    // The global script hashes followed by the page's own hashes.
    std::vector<std::string> csp_hashes(std::string_view page_key) const;

    // The decompressed file, or none when the key is not in the table or its data is damaged.
    std::optional<Bytes> get(std::string_view key) const;

    const std::vector<AssetEntry>& entries() const { return entries_; }

    // The entry with exactly this key, or nullptr.
    const AssetEntry* find(std::string_view key) const;

private:
    std::vector<AssetEntry> entries_;
    std::vector<std::string_view> global_hashes_;
    std::vector<PageScriptHashes> page_hashes_;
};

// The table the build embedded into this program (generated from the web folder).
AssetTable embedded_asset_table();

// Decodes a complete Brotli stream; none when it is damaged or truncated.
std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> data);

// Percent-decoding of a URL component; none when a "%" is not followed by two hex digits or
// the result holds a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

// A file served from the app's origin.
struct ServedAsset {
    std::string key;
    Bytes bytes;
    std::string content_type;
};

// Answers a request path of the app's origin: the path loses a trailing "/" and is
// percent-decoded, an empty path means "index.html", and the keys tried in order are the path,
// the path + ".html", the path + "/index.html" and "/index.html". A path that does not decode
// goes straight to "/index.html". None only when the table lacks the file or its data is damaged.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// The media type of a file, from its extension or, failing that, from its first bytes.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> data);

bool is_html(std::string_view content_type);

}  // namespace veltrim
