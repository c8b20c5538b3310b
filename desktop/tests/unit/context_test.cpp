#include <gtest/gtest.h>

#include <stdexcept>

#include "core/app_context.hpp"

namespace veltrim {
namespace {

class FakeIcons : public IconSource {
public:
    std::pair<int, int> reported{32, 32};
    bool fail = false;
    mutable std::pair<int, int> asked{-1, -1};

    std::pair<int, int> standard_icon_size() const override { return reported; }
    Result<IconBitmaps> load_application_icon(int w, int h) const override {
        asked = {w, h};
        if (fail) return make_error(ErrorKind::Io, "no icon resource");
        IconBitmaps b{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}, {}};
        b.bgra.assign(static_cast<size_t>(w) * h * 4, 0);
        for (size_t i = 0; i < b.bgra.size(); i += 4) {
            b.bgra[i] = 10;       // blue
            b.bgra[i + 2] = 30;   // red
            b.bgra[i + 3] = 255;  // alpha
        }
        b.mask.assign(static_cast<size_t>(w) * h, 0);
        return b;
    }
};

AppContext build(const FakeIcons& icons, std::vector<std::string>* warnings = nullptr) {
    return build_app_context(AssetTable(), icons, [&](const std::string& w) {
        if (warnings) warnings->push_back(w);
    }).value();
}

TEST(AppContext, PolicyTextByteForByte) {
    FakeIcons icons;
    const std::string origin = VELTRIM_SERVICE_ORIGIN;
    EXPECT_EQ(build(icons).policy_text(),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' asset: "
              "http://asset.localhost https://asset.localhost data: blob: " + origin +
                  "; connect-src 'self' ipc: http://ipc.localhost https://ipc.localhost " + origin +
                  "; font-src 'self' data:; object-src 'none'; base-uri 'self'; form-action 'none'");
}

TEST(AppContext, PolicyWithPageHashesExtendsScriptSrcOnly) {
    ContentSecurityPolicy policy = {{"default-src", {"'self'"}}, {"script-src", {"'self'"}}, {"img-src", {"data:"}}};
    EXPECT_EQ(csp_text_with_script_hashes(policy, {"'sha256-A'", "'sha256-B'"}),
              "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; img-src data:");
    EXPECT_EQ(csp_text(policy), "default-src 'self'; script-src 'self'; img-src data:");
}

TEST(AppContext, IdentityAndMainWindowSettings) {
    FakeIcons icons;
    AppContext c = build(icons);
    EXPECT_EQ(c.config.product_name, "Veltrim");
    EXPECT_EQ(c.config.version, "0.1.11");
    EXPECT_EQ(c.config.identifier, "com.veltrim.app");
    EXPECT_EQ(c.identity.name, "Veltrim");
    EXPECT_EQ(c.identity.version, (SemVer{0, 1, 11, "", ""}));
    EXPECT_EQ(c.identity.authors, "");
    EXPECT_EQ(c.identity.description, "岚栖时钟桌面端");
    EXPECT_EQ(c.identity.package_name, "veltrim");
    EXPECT_EQ(c.config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
    ASSERT_EQ(c.config.windows.size(), 1u);
    const MainWindowSettings* w = c.window("main");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->create);
    EXPECT_EQ(w->url, "index.html");
    EXPECT_EQ(w->title, "岚栖时钟");
    EXPECT_EQ(w->width, 420);
    EXPECT_EQ(w->height, 780);
    EXPECT_EQ(w->min_width, 360);
    EXPECT_EQ(w->min_height, 640);
    EXPECT_FALSE(w->max_width || w->max_height || w->x || w->y || w->center);
    EXPECT_TRUE(w->resizable && w->maximizable && w->minimizable && w->closable && w->decorations && w->shadow);
    EXPECT_TRUE(w->visible && w->focus && w->focusable && w->drag_drop_enabled);
    EXPECT_FALSE(w->maximized || w->fullscreen || w->transparent || w->always_on_top || w->always_on_bottom ||
                 w->visible_on_all_workspaces || w->content_protected || w->skip_taskbar);
    EXPECT_FALSE(w->incognito || w->zoom_hotkeys_enabled || w->browser_extensions_enabled || w->javascript_disabled ||
                 w->use_https_scheme);
    EXPECT_EQ(c.window("other"), nullptr);
    EXPECT_EQ(c.permissions.size(), 94u);
    EXPECT_FALSE(c.manifests.permissions.empty());
    EXPECT_TRUE(c.manifests.sets.count("core:default"));
}

TEST(AppContext, DefaultIconAtTheStandardSizeOrThirtyTwo) {
    const std::pair<std::pair<int, int>, std::pair<int, int>> cases[] = {
        {{48, 48}, {48, 48}}, {{0, 0}, {32, 32}}, {{-1, 24}, {32, 24}}, {{16, 0}, {16, 32}}};
    for (auto [reported, expected] : cases) {
        FakeIcons icons;
        icons.reported = reported;
        AppContext c = build(icons);
        EXPECT_EQ(icons.asked, expected);
        ASSERT_TRUE(c.default_window_icon);
        EXPECT_EQ(c.default_window_icon->width, static_cast<std::uint32_t>(expected.first));
        EXPECT_EQ(c.default_window_icon->rgba[0], 30);  // red first
        EXPECT_EQ(c.default_window_icon->rgba[2], 10);
    }
}

TEST(AppContext, MissingIconLeavesTheWindowWithoutOneAndWarns) {
    FakeIcons icons;
    icons.fail = true;
    std::vector<std::string> warnings;
    AppContext c = build(icons, &warnings);
    EXPECT_FALSE(c.default_window_icon);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "failed to load the default window icon from the application icon resource: no icon resource");
}

TEST(SemVerParse, AcceptsVersionsAndRefusesOthers) {
    EXPECT_EQ(parse_semver("0.1.11"), (SemVer{0, 1, 11, "", ""}));
    EXPECT_EQ(parse_semver("1.2.3-rc.1+b5"), (SemVer{1, 2, 3, "rc.1", "b5"}));
    for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1.2.3+", "1..3", "a.b.c", "1.2.3-a..b"})
        EXPECT_EQ(parse_semver(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace veltrim
