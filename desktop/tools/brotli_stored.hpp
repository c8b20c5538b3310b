// A Brotli stream (RFC 7932) made of uncompressed meta-blocks, for data that does not compress
// (pictures). For data up to 64 KiB the stream is 4 bytes longer than the data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace veltrim::tools {

class BitWriter {
public:
    void bits(unsigned value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used_ == 0) out_.push_back(0);
            out_.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void align() { used_ = 0; }
    void raw(const std::uint8_t* data, size_t n) {
        align();
        out_.insert(out_.end(), data, data + n);
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
    int used_ = 0;
};

// A Brotli stream of uncompressed meta-blocks: for data up to 64 KiB, 4 bytes longer than it.
inline std::vector<std::uint8_t> brotli_stored(const std::vector<std::uint8_t>& data) {
    BitWriter w;
    w.bits(0, 1);  // WBITS = 16
    constexpr size_t kChunk = 65536;
    for (size_t at = 0; at < data.size(); at += kChunk) {
        size_t n = std::min(kChunk, data.size() - at);
        w.bits(0, 1);                               // ISLAST
        w.bits(0, 2);                               // MNIBBLES = 4
        w.bits(static_cast<unsigned>(n - 1), 16);   // MLEN - 1
        w.bits(1, 1);                               // ISUNCOMPRESSED
        w.raw(data.data() + at, n);
    }
    w.bits(1, 1);  // ISLAST
    w.bits(1, 1);  // ISLASTEMPTY
    return w.take();
}

}  // namespace veltrim::tools
