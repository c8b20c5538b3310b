#include <gtest/gtest.h>

#include <stdexcept>

#include "core/icon.hpp"

namespace veltrim {
namespace {

TEST(IconToRgba, SwapsBlueAndRedAndKeepsAlpha) {
    IconBitmaps icon{2, 1, {1, 2, 3, 4, 50, 60, 70, 0}, {1, 0}};
    RgbaImage out = *icon_to_rgba(icon);
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(out.height, 1u);
    // Some pixel has alpha: the colour bitmap's alpha is taken as it is and the mask is ignored.
    EXPECT_EQ(out.rgba, (std::vector<std::uint8_t>{3, 2, 1, 4, 70, 60, 50, 0}));
}

TEST(IconToRgba, TakesAlphaFromTheMaskWhenTheBitmapHasNone) {
    IconBitmaps icon{2, 2, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, {0, 1, 1, 0}};
    RgbaImage out = *icon_to_rgba(icon);
    EXPECT_EQ(out.rgba, (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 255}));
}

TEST(IconToRgba, RefusesBitmapsOfTheWrongSize) {
    EXPECT_EQ(icon_to_rgba(IconBitmaps{2, 2, std::vector<std::uint8_t>(12), std::vector<std::uint8_t>(4)}).error().kind,
              ErrorKind::Invalid);
    EXPECT_EQ(icon_to_rgba(IconBitmaps{1, 1, {1, 2, 3, 0}, {}}).error().kind, ErrorKind::Invalid);
}

}  // namespace
}  // namespace veltrim
