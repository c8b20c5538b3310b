// Everything the shell hands to the web-view platform at start-up. Fixed when the program is
// built; read-only once built.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.hpp"
#include "csp.hpp"
#include "icon.hpp"
#include "permissions.hpp"
#include "result.hpp"

namespace veltrim {

struct MainWindowSettings {
    std::string label;
    bool create = true;
    std::string url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool drag_drop_enabled = true;
    bool maximized = false;
    bool fullscreen = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool javascript_disabled = false;
    bool use_https_scheme = false;
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<MainWindowSettings> windows;
    ContentSecurityPolicy csp;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    // Neither service takes settings.
};

struct SemVer {
    unsigned long major = 0, minor = 0, patch = 0;
    std::string pre_release, build_metadata;
    bool operator==(const SemVer&) const = default;
};

// Semantic version "MAJOR.MINOR.PATCH[-pre][+build]"; none when the text is not one.
std::optional<SemVer> parse_semver(std::string_view text);

struct AppIdentity {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    AppConfiguration config;
    AssetTable assets;
    std::optional<RgbaImage> default_window_icon;
    AppIdentity identity;
    PermissionManifests manifests;
    PermissionTable permissions;
    // No tray icon.

    const MainWindowSettings* window(std::string_view label) const;
    std::string policy_text() const { return csp_text(config.csp); }
};

// The literal parts, generated from app.json, config/build.json and the capabilities.
AppConfiguration built_configuration();
struct BuiltIdentity {
    std::string name, version, authors, description, package_name;
};
BuiltIdentity built_identity();
PermissionManifests built_permission_manifests();
PermissionTable built_permission_table();

using WarningSink = std::function<void(const std::string&)>;

// Assembles the context: configuration, the assets, the default window icon, the identity, the
// permission catalogue and the table. Setup when a literal does not parse.
Result<AppContext> build_app_context(AssetTable assets, const IconSource& icons, const WarningSink& warn);

inline constexpr std::string_view kIconWarning =
    "failed to load the default window icon from the application icon resource: ";

}  // namespace veltrim
