#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/app_context.hpp"
#include "result_text.hpp"

namespace veltrim {
namespace {

// The grant of the main window, service by service.
const std::vector<std::pair<std::string, std::string>> kGranted = {
    {"app", "bundle_type identifier name register_listener remove_listener supports_multiple_windows version platform_version"},
    {"dialog", "save"},
    {"event", "emit emit_to listen unlisten"},
    {"fs", "write_text_file"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu", "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
             "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
             "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"resources", "close"},
    {"tray", "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
             "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    {"window", "activity_name available_monitors current_monitor cursor_position get_all_windows inner_position "
               "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused "
               "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible "
               "monitor_from_point outer_position outer_size primary_monitor scale_factor scene_identifier theme title"},
};

std::set<std::string> granted_commands() {
    std::set<std::string> out;
    for (auto& [service, list] : kGranted) {
        std::istringstream words(list);
        std::string w;
        while (words >> w) out.insert("plugin:" + service + "|" + w);
    }
    return out;
}

TEST(PermissionTable, HoldsExactlyTheNinetyFourGrantedCommands) {
    PermissionTable table = built_permission_table();
    std::set<std::string> expected = granted_commands();
    ASSERT_EQ(expected.size(), 94u);
    std::set<std::string> actual;
    for (auto& [name, entries] : table) {
        actual.insert(name);
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries[0].origin, OriginKind::Local) << name;
        EXPECT_EQ(entries[0].window_patterns, std::vector<std::string>{"main"}) << name;
        EXPECT_TRUE(entries[0].webview_patterns.empty()) << name;
        EXPECT_FALSE(entries[0].scope) << name;
    }
    EXPECT_EQ(actual, expected);
}

TEST(PermissionTable, AllowsEachGrantedCommandToTheMainWindowOfTheAppOrigin) {
    PermissionTable table = built_permission_table();
    for (const auto& name : granted_commands()) {
        EXPECT_EQ(failure(check_command(table, name, {"main", true})), std::nullopt) << name;
        EXPECT_EQ(failure(check_command(table, name, {"main", false})), "Command " + name + " not allowed by ACL") << name;
        EXPECT_EQ(failure(check_command(table, name, {"settings", true})), "Command " + name + " not allowed by ACL") << name;
    }
}

TEST(PermissionTable, RefusesCommandsOutsideTheTable) {
    PermissionTable table = built_permission_table();
    for (const char* name : {"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|ask", "plugin:fs|read_text_file",
                             "plugin:fs|write_file", "plugin:window|close", "plugin:shell|open", "save", "",
                             "plugin:dialog|save ", "PLUGIN:dialog|save"})
        EXPECT_EQ(failure(check_command(table, name, {"main", true})), "Command " + std::string(name) + " not allowed by ACL")
            << name;
}

TEST(PermissionTable, WindowPatternsAreGlobs) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"main", "main", true},      {"main", "main2", false}, {"main", "mai", false}, {"main*", "main-2", true},
        {"*", "", true},             {"m?in", "main", true},   {"m?in", "min", false}, {"*-view", "a-view", true},
        {"a*b*c", "aXbYc", true},    {"a*b*c", "aXbY", false},
    };
    for (auto [pattern, text, expected] : cases) EXPECT_EQ(matches_pattern(pattern, text), expected) << pattern << " " << text;
}

TEST(PermissionManifests, CatalogueResolvesToTheTable) {
    PermissionManifests m = built_permission_manifests();
    // Every command of the table comes from a permission in the catalogue.
    std::set<std::string> from_catalogue;
    for (auto& [id, p] : m.permissions)
        for (auto& c : p.commands) from_catalogue.insert("plugin:" + p.service + "|" + c);
    for (const auto& name : granted_commands()) EXPECT_TRUE(from_catalogue.count(name)) << name;
    EXPECT_TRUE(from_catalogue.count("plugin:dialog|message"));  // known to the platform, not granted
}

}  // namespace
}  // namespace veltrim
