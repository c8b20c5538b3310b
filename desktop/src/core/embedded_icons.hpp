// The application icon images embedded in the executable (generated from icons/).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace veltrim::platform {

struct EmbeddedIcon {
    int size;                             // width and height in pixels
    std::span<const std::uint8_t> png;
};

std::vector<EmbeddedIcon> embedded_icons();

}  // namespace veltrim::platform
