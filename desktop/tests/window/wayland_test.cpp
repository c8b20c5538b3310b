// The real shell (test build) under a headless Wayland compositor: what a user meets on a Wayland
// desktop, told by the page through the probe and by the compositor through its protocol log.
#include <gtest/gtest.h>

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

// An output of 360 x 640: the window's frame (the client area and the title bar GTK draws) fits
// it, and the page fits the client area with its tab bar in view.
TEST(ShellOnWayland, OnASmallOutputTheWindowFitsAndTheTabBarIsInView) {
    TempDir home;
    Weston weston(home.path() / "weston", 360, 640);
    ASSERT_TRUE(weston.available()) << "weston did not start (run tools/setup.sh): " << weston.log();
    ShellOptions options;
    options.home = home.path() / "shell";
    options.wayland = weston.display();
    options.script = layout_script_prelude() + "await new Promise((r) => setTimeout(r, 1500)); return measure();";
    Shell shell(options);
    auto script = shell.wait_event("script");
    ASSERT_TRUE(script) << shell.stderr_text();
    auto toplevels = weston.wait_shown(1);
    ASSERT_EQ(toplevels.size(), 1u) << describe(toplevels);
    const WaylandToplevel& window = toplevels[0];
    EXPECT_LE(window.width, 360) << describe(toplevels);
    EXPECT_LE(window.height, 640) << describe(toplevels);
    EXPECT_LE(window.min_width, 360) << describe(toplevels);
    EXPECT_LE(window.min_height, 640) << describe(toplevels);
    const json::Value& layout = at(*script, "result");
    expect_page_fits(layout, window.width, static_cast<int>(number_at(layout, "height")));
    EXPECT_LT(number_at(layout, "height"), window.height) << "the title bar is part of the window";
    std::cout << "[ figures  ] 360 x 640 weston output: window " << window.width << " x " << window.height << " (least "
              << window.min_width << " x " << window.min_height << "), page " << json::write(layout) << "\n";
    weston.close_windows();
    EXPECT_EQ(shell.wait_exit(), 0) << shell.stderr_text();
}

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
