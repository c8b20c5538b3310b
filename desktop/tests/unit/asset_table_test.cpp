/*
 * Tests the embedded asset table: exact-key lookup with Brotli decompression, the serving rules
 * that map request paths to keys, content types, per-page policy hashes, Brotli's stored form and
 * percent decoding. SmallTable builds a six-entry table from fixtures compressed during setup, and
 * it keeps each raw input beside it so every test can compare served bytes with what went in. The
 * last test walks the built front end's folder and checks the table this build embedded against
 * every file found there.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "../../tools/brotli_stored.hpp"
#include "core/asset_table.hpp"

namespace veltrim {
namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Uses quality 9, the default window and text mode. The buffer gets the encoder's worst-case bound
// plus slack, the call rewrites size in place to the encoded length, and resize then trims to it.
// EXPECT is used because gtest's ASSERT macros cannot appear in a function that returns a value.
Bytes compress(const Bytes& raw) {
    size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    Bytes out(size);
    EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, raw.size(), raw.data(), &size, out.data()));
    out.resize(size);
    return out;
}

// A small table over compressed fixtures; the data lives as long as the fixture.
class SmallTable : public ::testing::Test {
protected:
    void SetUp() override {
        add("/about.html", bytes_of("<p>about</p>"));
        add("/assets/a b.js", bytes_of("export const a = 1;"));
        add("/assets/pic.png", bytes_of("\x89PNG\r\n\x1a\n....picture"), true);
        add("/broken.js", {}, false, bytes_of("not brotli at all"));
        add("/docs/index.html", bytes_of("<p>docs</p>"));
        add("/index.html", bytes_of("<!doctype html><title>start</title>"));
        std::vector<AssetEntry> entries;
        for (auto& [key, data] : stored_) entries.push_back({key, data});
        // One policy hash applies to every page and one more only to /about.html.
        // ContentTypesAndPolicyHashes relies on this split when it expects both hashes for about
        // and only the global one for index.
        table_ = AssetTable(std::move(entries), {"'sha256-global'"}, {{"/about.html", {"'sha256-about'"}}});
    }

    void add(const std::string& key, const Bytes& raw, bool picture = false, std::optional<Bytes> stored = {}) {
        // Pictures go in Brotli's stored form and other files are compressed. An explicit stored
        // value replaces both, which lets /broken.js hold bytes that are not Brotli; its raw bytes
        // are then empty.
        stored_[key] = stored ? *stored : picture ? tools::brotli_stored(raw) : compress(raw);
        raw_[key] = raw;
    }

    std::map<std::string, Bytes> stored_;  // sorted by key, as the generator emits them
    std::map<std::string, Bytes> raw_;
    AssetTable table_;
};

TEST_F(SmallTable, GetDecompressesExactKeysOnly) {
    EXPECT_EQ(table_.get("/index.html"), raw_["/index.html"]);
    EXPECT_EQ(table_.get("/assets/pic.png"), raw_["/assets/pic.png"]);
    EXPECT_EQ(table_.get("index.html"), std::nullopt);  // no leading "/"
    EXPECT_EQ(table_.get("/missing.html"), std::nullopt);
    EXPECT_EQ(table_.get("/INDEX.html"), std::nullopt);
    EXPECT_EQ(table_.get("/broken.js"), std::nullopt);  // data that does not decompress
    EXPECT_EQ(table_.entries().size(), 6u);
}

TEST_F(SmallTable, ServesRequestPathsByTheOriginsRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/about", "/about.html"},
        {"/about/", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/assets/a%20b.js", "/assets/a b.js"},
        {"/assets/a b.js", "/assets/a b.js"},
        {"/%61bout", "/about.html"},
        {"/nothing/here", "/index.html"},
        {"/../index.html", "/index.html"},
        {"/assets/../../etc/passwd", "/index.html"},
        {"/assets/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
        {"/assets/pic.png", "/assets/pic.png"},
        // Paths that do not decode take the start page.
        {"/%zz", "/index.html"},
        {"/%00", "/index.html"},
        {"/a%00b", "/index.html"},
        {"/index.html%00", "/index.html"},
        {"/about%", "/index.html"},
        {"/about%4", "/index.html"},
    };
    for (auto [path, key] : cases) {
        auto served = serve_asset(table_, path);
        ASSERT_TRUE(served) << path;
        EXPECT_EQ(served->key, key) << path;
        EXPECT_EQ(served->bytes, raw_[key]) << path;
    }
    // /broken.js matches a key exactly, but its data fails to decompress, so serving yields
    // nullopt instead of falling back to the start page.
    EXPECT_EQ(serve_asset(table_, "/broken.js"), std::nullopt);
}

TEST_F(SmallTable, ContentTypesAndPolicyHashes) {
    EXPECT_EQ(serve_asset(table_, "/")->content_type, "text/html; charset=utf-8");
    EXPECT_EQ(serve_asset(table_, "/assets/a b.js")->content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(serve_asset(table_, "/assets/pic.png")->content_type, "image/png");
    // Extension matching ignores case, as .WEBP shows. With no extension the type comes from the
    // bytes: the PNG signature gives image/png, and no bytes at all give the generic octet-stream
    // type.
    EXPECT_EQ(content_type_for("/x.WEBP", {}), "image/webp");
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_EQ(content_type_for("/no-extension", png), "image/png");
    EXPECT_EQ(content_type_for("/no-extension", {}), "application/octet-stream");
    EXPECT_EQ(table_.csp_hashes("/about.html"), (std::vector<std::string>{"'sha256-global'", "'sha256-about'"}));
    EXPECT_EQ(table_.csp_hashes("/index.html"), (std::vector<std::string>{"'sha256-global'"}));
}

TEST(BrotliStored, IsFourBytesLongerAndDecodesForEverySize) {
    // The sizes cover empty, one byte, a middle size, exactly 65536, one past it and a large size.
    // Every size must round-trip, but the four-byte overhead is only checked from 1 to 65536.
    for (size_t size : {size_t{0}, size_t{1}, size_t{2778}, size_t{65536}, size_t{65537}, size_t{200000}}) {
        Bytes raw(size);
        // Fills the buffer with a fixed pattern: i * 7919 shifted right by 3, truncated to a byte.
        // For example, i = 1 gives 7919 >> 3 = 989, which is stored as 989 mod 256 = 221.
        for (size_t i = 0; i < size; ++i) raw[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
        Bytes stored = tools::brotli_stored(raw);
        if (size > 0 && size <= 65536) {
            EXPECT_EQ(stored.size(), size + 4) << size;
        }
        EXPECT_EQ(brotli_decompress(stored), raw) << size;
    }
}

TEST(BrotliDecompress, RefusesDamagedTruncatedOrTrailingData) {
    Bytes good = compress(bytes_of(std::string(5000, 'x') + "tail"));
    // Cutting the stream in half loses its end, and one extra zero byte after a complete stream
    // must also be refused. Decompression therefore succeeds only when the stream ends exactly at
    // the end of the data.
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes trailing = good;
    trailing.push_back(0);
    EXPECT_TRUE(brotli_decompress(good));
    EXPECT_EQ(brotli_decompress(truncated), std::nullopt);
    EXPECT_EQ(brotli_decompress(trailing), std::nullopt);
    EXPECT_EQ(brotli_decompress(bytes_of("\xff\xff\xff\xff")), std::nullopt);
    EXPECT_EQ(brotli_decompress({}), std::nullopt);
}

// A '+' stays a plus sign and is not read as a space. A '%' needs two hex digits after it, an
// escape that decodes to a NUL byte is refused, and the empty string decodes to itself.
TEST(PercentDecode, DecodesAndRefusesBadEscapes) {
    EXPECT_EQ(percent_decode("%2Ftmp%2F%E4%B8%AD.json"), "/tmp/中.json");
    EXPECT_EQ(percent_decode("a+b%20c"), "a+b c");
    EXPECT_EQ(percent_decode("100%"), std::nullopt);
    EXPECT_EQ(percent_decode("%4"), std::nullopt);
    EXPECT_EQ(percent_decode("%g0"), std::nullopt);
    EXPECT_EQ(percent_decode("a%00"), std::nullopt);
    EXPECT_EQ(percent_decode(""), "");
}

// The table this build embedded holds every file of the built front end, each decoding to the
// file's bytes, with pictures stored uncompressed.
TEST(EmbeddedTable, HoldsTheBuiltFrontEnd) {
    namespace fs = std::filesystem;
    // VELTRIM_WEB_DIST names the front end's output folder. Each key is "/" plus the file's path
    // relative to it with forward slashes, so dist/assets/app.js becomes /assets/app.js.
    const fs::path dist = VELTRIM_WEB_DIST;
    AssetTable table = embedded_asset_table();
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(table.get(key), raw) << key;
        std::string ext = entry.path().extension().string();
        // Only PNG and WebP files of up to 65536 bytes are checked for the stored form's four
        // extra bytes, and only when the key exists. A missing key has already failed the get
        // comparison above.
        if ((ext == ".png" || ext == ".webp") && raw.size() <= 65536 && table.find(key)) {
            EXPECT_EQ(table.find(key)->data.size(), raw.size() + 4) << key;
        }
    }
    // The file count equals the entry count and every file was found, so the table holds no extra
    // entries.
    EXPECT_EQ(table.entries().size(), files);
    ASSERT_NE(table.find("/index.html"), nullptr);
    EXPECT_TRUE(table.csp_hashes("/index.html").empty());
}

}  // namespace
}  // namespace veltrim
