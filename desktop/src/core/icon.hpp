// Conversion of the executable's icon into the window's RGBA image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "result.hpp"

namespace veltrim {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// An icon as the system hands it out: a colour bitmap of blue-green-red-alpha pixels and a
// mask with one byte per pixel (non-zero where the mask is set, i.e. transparent).
struct IconBitmaps {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
    std::vector<std::uint8_t> mask;
};

// BGRA becomes RGBA; when no pixel of the colour bitmap has a non-zero alpha, alpha comes from
// the mask (255 where it is clear, 0 where it is set).
// Invalid when a bitmap does not have the icon's size.
Result<RgbaImage> icon_to_rgba(const IconBitmaps& icon);

// The system's source of the executable's icon.
class IconSource {
public:
    virtual ~IconSource() = default;
    // Width and height of the standard icon as the system reports them (may be 0 or less).
    virtual std::pair<int, int> standard_icon_size() const = 0;
    // The application icon at that size; an error when it cannot be loaded.
    virtual Result<IconBitmaps> load_application_icon(int width, int height) const = 0;
};

}  // namespace veltrim
