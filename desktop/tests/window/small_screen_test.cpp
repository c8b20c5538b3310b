// The real shell on a 360 x 640 screen (ctest runs this under an X server of that size): the
// window fits the screen, frame included, and the page fits the window with its tab bar in view.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "harness.hpp"

namespace veltrim::testing {
namespace {

// With a window manager (its frame and title bar take room) or without one.
class ShellOnASmallScreen : public ::testing::TestWithParam<bool> {};

TEST_P(ShellOnASmallScreen, TheWindowFitsTheScreenAndTheTabBarIsInView) {
    const auto [screen_width, screen_height] = screen_size();
    ASSERT_EQ(screen_width, 360) << "this test runs on a 360 x 640 screen";
    ASSERT_EQ(screen_height, 640) << "this test runs on a 360 x 640 screen";
    TempDir home;
    std::optional<Helper> openbox;
    if (GetParam()) {
        ASSERT_TRUE(installed("openbox")) << "openbox is missing: run tools/setup.sh";
        openbox.emplace(home.path() / "openbox.txt", std::vector<std::string>{"openbox", "--sm-disable"});
        for (int i = 0; i < 400 && !window_manager_running(); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(window_manager_running()) << "openbox did not start";
    }
    ShellOptions options;
    options.home = home.path();
    // Measured once the window has settled in its frame.
    options.script = layout_script_prelude() + "await new Promise((r) => setTimeout(r, 1500)); return measure();";
    Shell shell(options);
    auto script = shell.wait_event("script");
    ASSERT_TRUE(script) << shell.stderr_text();
    auto window = find_window(shell.pid());
    ASSERT_TRUE(window);
    const int left = window->x - window->frame_left, top = window->y - window->frame_top;
    const int right = window->x + window->width + window->frame_right;
    const int bottom = window->y + window->height + window->frame_bottom;
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(right, screen_width) << "the window reaches past the screen's right edge";
    EXPECT_LE(bottom, screen_height) << "the window reaches past the screen's bottom";
    if (GetParam()) {
        EXPECT_GT(window->frame_top, 0) << "openbox framed the window";
    }
    const json::Value& layout = at(*script, "result");
    expect_page_fits(layout, window->width, window->height);
    std::cout << "[ figures  ] 360 x 640 X screen " << (GetParam() ? "with openbox" : "without a window manager")
              << ": window " << right - left << " x " << bottom - top << " at " << left << "," << top << ", client area "
              << window->width << " x " << window->height << " (least " << window->min_width << " x " << window->min_height
              << "), page " << json::write(layout) << "\n";
    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, ShellOnASmallScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "openbox" : "none"; });

}  // namespace
}  // namespace veltrim::testing
