// The GTK platform's warnings: they go through GLib's log at a level that its default writer
// shows without any debug setting, and they do not end the program.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/platform.hpp"

namespace {

// One call to the writer, reduced to the level and the two fields the test checks.
struct Logged {
    GLogLevelFlags level;
    std::string domain;
    std::string message;
};

std::vector<Logged> logged;

// A GLogField length below zero means its value is NUL-terminated. Returning HANDLED stops GLib
// from also writing the entry itself.
GLogWriterOutput capture(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    Logged entry{level, {}, {}};
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        const auto* text = static_cast<const char*>(fields[i].value);
        const std::string value = fields[i].length < 0 ? std::string(text) : std::string(text, fields[i].length);
        if (key == "MESSAGE") entry.message = value;
        if (key == "GLIB_DOMAIN") entry.domain = value;
    }
    logged.push_back(entry);
    return G_LOG_WRITER_HANDLED;
}

TEST(PlatformLog, WarningsAreShownWithGLibsDefaultSettings) {
    // Clearing this makes the drop check below reflect GLib's default settings.
    g_unsetenv("G_MESSAGES_DEBUG");
    g_log_set_writer_func(&capture, nullptr, nullptr);
    // The second text carries a percent sign, so the test also checks that the message arrives
    // exactly as given.
    const char* cases[] = {"failed to load the default window icon: no PNG loader", "running as an independent instance: 50%"};
    for (const char* text : cases) {
        logged.clear();
        veltrim::platform::log_warning(text);
        ASSERT_EQ(logged.size(), 1u) << text;
        EXPECT_EQ(logged[0].message, text);
        // A record with no domain is checked as a null domain, the way GLib's own call expects
        // one.
        EXPECT_FALSE(g_log_writer_default_would_drop(logged[0].level, logged[0].domain.empty() ? nullptr : logged[0].domain.c_str()))
            << "logged at a level GLib hides by default: " << logged[0].level;
        EXPECT_FALSE(logged[0].level & G_LOG_FLAG_FATAL) << text;
    }
}

}  // namespace
