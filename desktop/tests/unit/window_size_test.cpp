#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/window_size.hpp"

namespace veltrim {
namespace {

struct FitCase {
    const char* name;
    double zoom;
    std::optional<PixelSize> work_area;
    PixelSize decorations;
    WindowSizes expected;
};

constexpr PixelSize kPage{420, 780};
constexpr PixelSize kLeast{360, 640};

const FitCase kFits[] = {
    {"scale 1 on a large monitor", 1.0, PixelSize{1920, 1050}, {0, 37}, {{420, 780}, {360, 640}}},
    {"no monitor known", 1.0, std::nullopt, {0, 0}, {{420, 780}, {360, 640}}},
    {"text at 1.5", 1.5, PixelSize{2560, 1440}, {0, 37}, {{630, 1170}, {540, 960}}},
    {"text at 1.25 rounds up", 1.25, PixelSize{3000, 3000}, {0, 0}, {{525, 975}, {450, 800}}},
    {"text at 1.1 stays whole", 1.1, PixelSize{3000, 3000}, {0, 0}, {{462, 858}, {396, 704}}},
    {"text at 1.5, the height held by the monitor", 1.5, PixelSize{1280, 1024}, {0, 0}, {{630, 1024}, {540, 960}}},
    {"text at 1.5, the title bar counted", 1.5, PixelSize{1280, 1024}, {0, 30}, {{630, 994}, {540, 960}}},
    {"text at 2 on a small laptop", 2.0, PixelSize{1366, 740}, {2, 30}, {{840, 710}, {720, 710}}},
    {"a 360 x 640 screen", 1.0, PixelSize{360, 640}, {0, 0}, {{360, 640}, {360, 640}}},
    {"a 360 x 640 screen with a frame", 1.0, PixelSize{360, 640}, {2, 24}, {{358, 616}, {358, 616}}},
    {"a 360 x 640 screen, text at 1.5", 1.5, PixelSize{360, 640}, {0, 0}, {{360, 640}, {360, 640}}},
    // A 1280 x 1800 panel at scale 2 is 640 x 900 logical pixels, the unit of the zoomed page.
    {"640 x 900 logical, text at 1.25 under a title bar", 1.25, PixelSize{640, 900}, {0, 37}, {{525, 863}, {450, 800}}},
    {"smaller text", 0.75, PixelSize{1920, 1080}, {0, 0}, {{315, 585}, {270, 480}}},
    {"an empty work area is not known", 1.0, PixelSize{0, 0}, {0, 0}, {{420, 780}, {360, 640}}},
    {"decorations larger than the monitor", 1.0, PixelSize{300, 20}, {400, 40}, {{1, 1}, {1, 1}}},
    {"zoom 0 counts as 1", 0.0, PixelSize{1920, 1080}, {0, 0}, {{420, 780}, {360, 640}}},
    {"negative zoom counts as 1", -2.0, std::nullopt, {0, 0}, {{420, 780}, {360, 640}}},
    {"NaN zoom counts as 1", std::nan(""), std::nullopt, {0, 0}, {{420, 780}, {360, 640}}},
    {"infinite zoom counts as 1", std::numeric_limits<double>::infinity(), std::nullopt, {0, 0}, {{420, 780}, {360, 640}}},
};

class WindowFit : public testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, ZoomsThePageSizesAndKeepsThemWithinTheWorkArea) {
    const FitCase& c = GetParam();
    const WindowSizes got = fit_window({c.zoom, kPage, kLeast, c.work_area, c.decorations});
    EXPECT_EQ(got.size.width, c.expected.size.width);
    EXPECT_EQ(got.size.height, c.expected.size.height);
    EXPECT_EQ(got.least.width, c.expected.least.width);
    EXPECT_EQ(got.least.height, c.expected.least.height);
    // Whatever the screen, the window is never smaller than its own least size.
    EXPECT_GE(got.size.width, got.least.width);
    EXPECT_GE(got.size.height, got.least.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowFit, testing::ValuesIn(kFits), [](const testing::TestParamInfo<FitCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A configured size below the least one (a configuration mistake) still opens at the least.
TEST(WindowFit, NeverOpensBelowTheLeastSize) {
    const WindowSizes got = fit_window({1.0, {300, 500}, kLeast, std::nullopt, {}});
    EXPECT_EQ(got.size, (PixelSize{360, 640}));
    EXPECT_EQ(got.least, (PixelSize{360, 640}));
}

}  // namespace
}  // namespace veltrim
