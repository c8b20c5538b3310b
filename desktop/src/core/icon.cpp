#include "icon.hpp"

#include <algorithm>

namespace veltrim {

Result<RgbaImage> icon_to_rgba(const IconBitmaps& icon) {
    const size_t pixels = static_cast<size_t>(icon.width) * icon.height;
    if (icon.bgra.size() != pixels * 4) return make_error(ErrorKind::Invalid, "icon colour bitmap has the wrong size");
    RgbaImage out{icon.width, icon.height, std::vector<std::uint8_t>(pixels * 4)};
    bool any_alpha = false;
    for (size_t i = 0; i < pixels; ++i) any_alpha = any_alpha || icon.bgra[i * 4 + 3] != 0;
    if (!any_alpha && icon.mask.size() != pixels) return make_error(ErrorKind::Invalid, "icon mask has the wrong size");
    for (size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &icon.bgra[i * 4];
        std::uint8_t* q = &out.rgba[i * 4];
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = any_alpha ? p[3] : (icon.mask[i] ? 0 : 255);
    }
    return out;
}

}  // namespace veltrim
