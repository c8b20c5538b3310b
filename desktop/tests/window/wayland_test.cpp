// The real shell (test build) under a headless Wayland compositor: what a user meets on a Wayland
// desktop, told by the page through the probe and by the compositor through its protocol log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>

#include "harness.hpp"
#include "weston.hpp"

namespace veltrim::testing {
namespace {

// A compositor of the test's own and the shell's options for it.
struct OnWeston {
    TempDir home;
    Weston weston{home.path() / "weston"};

    ShellOptions options(const fs::path& shell_home) const {
        ShellOptions o;
        o.home = shell_home;
        o.wayland = weston.display();
        return o;
    }
};

std::string describe(const std::vector<WaylandToplevel>& toplevels) {
    std::string out;
    for (const auto& t : toplevels)
        out += "[" + t.client + " app id \"" + t.app_id + "\" title \"" + t.title + "\" " + std::to_string(t.width) + "x" +
               std::to_string(t.height) + (t.shown ? " shown" : "") + (t.destroyed ? " destroyed" : "") + "] ";
    return out;
}

TEST(ShellOnWayland, OpensItsWindowAtItsSizeUnderTheDesktopEntrysIdAndEndsWithZeroWhenTheCompositorClosesIt) {
    OnWeston desktop;
    ASSERT_TRUE(desktop.weston.available()) << "weston did not start (run tools/setup.sh): " << desktop.weston.log();
    ShellOptions options = desktop.options(desktop.home.path() / "shell");
    options.script = R"JS(
      for (let i = 0; i < 200 && document.querySelectorAll('.tab-item').length !== 5; i++)
        await new Promise((r) => setTimeout(r, 50));
      return { width: innerWidth, height: innerHeight, tabs: document.querySelectorAll('.tab-item').length,
               shell: window.__VELTRIM_SHELL__ === true };
    )JS";
    Shell shell(options);
    auto loaded = shell.wait_event("loaded");
    ASSERT_TRUE(loaded) << shell.stderr_text();
    EXPECT_EQ(text_at(*loaded, "title"), "岚栖时钟");
    EXPECT_EQ(text_at(*loaded, "uri"), "veltrim://localhost/index.html");
    auto script = shell.wait_event("script");
    ASSERT_TRUE(script) << shell.stderr_text();
    const json::Value& r = at(*script, "result");
    EXPECT_EQ(json::write(at(r, "width")), "420") << json::write(*script);
    EXPECT_EQ(json::write(at(r, "height")), "780");
    EXPECT_EQ(json::write(at(r, "tabs")), "5");  // the home screen's tab bar
    EXPECT_EQ(json::write(at(r, "shell")), "true");

    auto toplevels = desktop.weston.wait_shown(1);
    ASSERT_EQ(toplevels.size(), 1u) << describe(toplevels);
    const WaylandToplevel& window = toplevels[0];
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.app_id, "com.veltrim.app");  // what a Wayland dock groups by: the desktop entry's name
    EXPECT_EQ(window.title, "岚栖时钟");
    // The frame the client draws holds the 420 x 780 client area under its own title bar, and its
    // least size is the configured 360 x 640 under the same title bar.
    EXPECT_EQ(window.width, 420);
    const int title_bar = window.height - 780;
    EXPECT_GT(title_bar, 0) << window.height;
    EXPECT_EQ(window.min_width, 360);
    EXPECT_EQ(window.min_height, 640 + title_bar);

    desktop.weston.close_windows();
    EXPECT_EQ(shell.wait_exit(), 0) << shell.stderr_text();
    toplevels = desktop.weston.toplevels();
    ASSERT_EQ(toplevels.size(), 1u) << describe(toplevels);
    EXPECT_TRUE(toplevels[0].asked_to_close);
    EXPECT_TRUE(toplevels[0].destroyed);
}

TEST(ShellOnWayland, SettingsScreenExportsThroughTheSaveDialogIntoTheChosenFile) {
    OnWeston desktop;
    ASSERT_TRUE(desktop.weston.available()) << "weston did not start (run tools/setup.sh): " << desktop.weston.log();
    const fs::path chosen = desktop.home.path() / "Veltrim-data.json";
    ShellOptions options = desktop.options(desktop.home.path() / "shell");
    options.save_answer = chosen.string();
    options.script = settings_export_script();
    Shell shell(options);
    expect_settings_export(shell, chosen);
    desktop.weston.close_windows();
    EXPECT_EQ(shell.wait_exit(), 0) << shell.stderr_text();
}

// The second start hands its window over to the running program over D-Bus: the compositor sees
// both windows come from the first program's connection, and the second start exits with 0.
TEST(ShellOnWayland, ASecondStartOpensItsWindowInTheRunningProgram) {
    OnWeston desktop;
    ASSERT_TRUE(desktop.weston.available()) << "weston did not start (run tools/setup.sh): " << desktop.weston.log();
    SessionBus bus(desktop.home.path());
    ASSERT_TRUE(bus.available()) << "no dbus-daemon";
    ShellOptions options = desktop.options(desktop.home.path() / "first");
    options.data_home = desktop.home.path() / "data";
    options.script = "return { href: location.href };";
    Shell first(options);
    ASSERT_TRUE(first.wait_event("script")) << first.stderr_text();
    ASSERT_EQ(desktop.weston.wait_shown(1).size(), 1u);

    ShellOptions again = options;  // its own probe, the same data folder
    again.home = desktop.home.path() / "second";
    Shell second(again);
    EXPECT_EQ(second.wait_exit(30s), 0) << second.stderr_text();
    auto toplevels = desktop.weston.wait_shown(2);
    ASSERT_EQ(toplevels.size(), 2u) << describe(toplevels);
    for (const auto& t : toplevels) {
        EXPECT_TRUE(t.shown) << describe(toplevels);
        EXPECT_EQ(t.app_id, "com.veltrim.app");
        EXPECT_EQ(t.title, "岚栖时钟");
    }
    EXPECT_EQ(toplevels[0].client, toplevels[1].client) << "the second window is not the running program's";
    for (int i = 0; i < 400 && events_of(first.events(), "script").size() < 2; ++i) std::this_thread::sleep_for(50ms);
    auto scripts = events_of(first.events(), "script");
    ASSERT_EQ(scripts.size(), 2u) << first.stderr_text();
    for (const auto& s : scripts) EXPECT_EQ(text_at(at(s, "result"), "href"), "veltrim://localhost/index.html");
    EXPECT_TRUE(events_of(second.events(), "loaded").empty());

    desktop.weston.close_windows();
    EXPECT_EQ(first.wait_exit(), 0) << first.stderr_text();
    for (const auto& t : desktop.weston.toplevels()) EXPECT_TRUE(t.destroyed);
}

// Outputs smaller than the configured window, at several scales and text sizes: the window's
// frame (the client area and the title bar GTK draws) fits the output's logical size, and the
// page, at least 360 CSS pixels wide, fills the client area with its tab bar in view.
struct SmallOutput {
    const char* name;
    int width;  // the output's mode, in device pixels
    int height;
    int scale;
    const char* dpi_scale;  // GDK_DPI_SCALE, the desktop's text size on top of the scale; none when null
    double text;            // the page's zoom it gives
};

const SmallOutput kSmallOutputs[] = {
    {"scale_1_360x640", 360, 640, 1, nullptr, 1.0},
    {"scale_2_720x1280", 720, 1280, 2, nullptr, 1.0},
    {"scale_3_1080x1920", 1080, 1920, 3, nullptr, 1.0},
    {"scale_2_text_1_25_1280x1800", 1280, 1800, 2, "1.25", 1.25},
};

void PrintTo(const SmallOutput& c, std::ostream* os) { *os << c.name; }

class ShellOnASmallWaylandOutput : public ::testing::TestWithParam<SmallOutput> {};

TEST_P(ShellOnASmallWaylandOutput, TheWindowFitsTheOutputAndTheTabBarIsInView) {
    const SmallOutput& c = GetParam();
    const int logical_width = c.width / c.scale, logical_height = c.height / c.scale;
    TempDir home;
    Weston weston(home.path() / "weston", c.width, c.height, c.scale);
    ASSERT_TRUE(weston.available()) << "weston did not start (run tools/setup.sh): " << weston.log();
    ShellOptions options;
    options.home = home.path() / "shell";
    options.wayland = weston.display();
    if (c.dpi_scale) options.env["GDK_DPI_SCALE"] = c.dpi_scale;
    // innerHeight is the viewport's height in whole CSS pixels, rounded down; a zoomed page's
    // viewport may end part of a pixel lower, as the visual viewport tells.
    options.script = layout_script_prelude() +
                     "await new Promise((r) => setTimeout(r, 1500));"
                     "return { ...measure(), viewportHeight: visualViewport.height };";
    Shell shell(options);
    auto script = shell.wait_event("script");
    ASSERT_TRUE(script) << shell.stderr_text();
    auto toplevels = weston.wait_shown(1);
    ASSERT_EQ(toplevels.size(), 1u) << describe(toplevels);
    const WaylandOutput output = weston.output();
    ASSERT_EQ(output.width, c.width) << "the output's mode is in device pixels";
    ASSERT_EQ(output.height, c.height);
    ASSERT_EQ(output.scale, c.scale);

    // The window geometry the shell asked for is in logical pixels, as the output's room is.
    const WaylandToplevel& window = toplevels[0];
    EXPECT_LE(window.width, logical_width) << describe(toplevels);
    EXPECT_LE(window.height, logical_height) << describe(toplevels);
    EXPECT_LE(window.min_width, logical_width) << describe(toplevels);
    EXPECT_LE(window.min_height, logical_height) << describe(toplevels);
    // Fitted, not shrunk further: as wide as the page's 420 CSS pixels (or the output), as high
    // as the output.
    EXPECT_EQ(window.width, std::min(logical_width, static_cast<int>(std::ceil(420 * c.text - 1e-6)))) << describe(toplevels);
    EXPECT_EQ(window.height, logical_height) << describe(toplevels);

    const json::Value& layout = at(*script, "result");
    const double page_width = number_at(layout, "width"), viewport_height = number_at(layout, "viewportHeight");
    EXPECT_GE(page_width, 360) << json::write(layout);
    // The page fills the client area's width (whole CSS pixels, rounded down) and lies under the
    // title bar.
    EXPECT_LE(page_width * c.text, window.width) << json::write(layout);
    EXPECT_GT(page_width * c.text, window.width - c.text) << "the page is narrower than the window: " << json::write(layout);
    EXPECT_LT(viewport_height * c.text, window.height) << "the title bar is part of the window: " << json::write(layout);
    EXPECT_LE(number_at(layout, "scrollWidth"), page_width) << "cut sideways: " << json::write(layout);
    const json::Value& bar = at(layout, "bar");
    EXPECT_GE(number_at(bar, "top"), 0) << json::write(layout);
    EXPECT_GE(number_at(bar, "left"), 0) << json::write(layout);
    EXPECT_LE(number_at(bar, "bottom"), viewport_height + 0.01) << "the tab bar is below the viewport: " << json::write(layout);
    EXPECT_LE(number_at(bar, "right"), page_width) << json::write(layout);
    EXPECT_GT(number_at(bar, "bottom") - number_at(bar, "top"), 0) << json::write(layout);
    EXPECT_EQ(json::write(at(layout, "contentScrolls")), "true") << json::write(layout);
    std::cout << "[ figures  ] " << c.width << " x " << c.height << " weston output at scale " << c.scale
              << (c.dpi_scale ? std::string(", GDK_DPI_SCALE=") + c.dpi_scale : std::string()) << ": window " << window.width
              << " x " << window.height << " (least " << window.min_width << " x " << window.min_height << "), page "
              << json::write(layout) << "\n";
    weston.close_windows();
    EXPECT_EQ(shell.wait_exit(), 0) << shell.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Outputs, ShellOnASmallWaylandOutput, ::testing::ValuesIn(kSmallOutputs),
                         [](const ::testing::TestParamInfo<SmallOutput>& info) { return info.param.name; });

// The compositor's end is the end of the desktop session: the program ends with 0, as it does
// when the X server goes away.
TEST(ShellOnWayland, EndsWithZeroWhenTheCompositorGoesAway) {
    OnWeston desktop;
    ASSERT_TRUE(desktop.weston.available()) << "weston did not start (run tools/setup.sh): " << desktop.weston.log();
    ShellOptions options = desktop.options(desktop.home.path() / "shell");
    options.script = "return { href: location.href };";
    Shell shell(options);
    ASSERT_TRUE(shell.wait_event("script")) << shell.stderr_text();
    ASSERT_EQ(desktop.weston.wait_shown(1).size(), 1u);
    desktop.weston.stop();
    // (The web process, which draws on the compositor too, notes the lost connection on the
    // shared standard error as it goes.)
    EXPECT_EQ(shell.wait_exit(), 0) << shell.stderr_text();
}

}  // namespace
}  // namespace veltrim::testing
