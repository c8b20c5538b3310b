#include "contrast_setting.hpp"

#include <string>

namespace veltrim::platform::gtk {

namespace {

constexpr const char* kAccessibilitySchema = "org.gnome.desktop.a11y.interface";
constexpr const char* kHighContrastKey = "high-contrast";

// The desktop's accessibility settings, where their schema is installed (GSettings aborts the
// program on a schema it does not know).
GObjectPtr<GSettings> accessibility_settings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kAccessibilitySchema, TRUE);
    if (!schema) return nullptr;
    GObjectPtr<GSettings> settings;
    if (g_settings_schema_has_key(schema, kHighContrastKey)) settings = adopt(g_settings_new_full(schema, nullptr, nullptr));
    g_settings_schema_unref(schema);
    return settings;
}

}  // namespace

ContrastSetting::ContrastSetting(Changed changed) : changed_(std::move(changed)), accessibility_(accessibility_settings()) {
    if (!accessibility_) return;
    connection_ = std::make_unique<SignalConnection>(accessibility_.get(), (std::string("changed::") + kHighContrastKey).c_str(),
                                                     G_CALLBACK(on_change), this);
    current_ = read();  // GSettings reports the changes of a key once it has been read
}

DesktopContrast ContrastSetting::read() const {
    return accessibility_ && g_settings_get_boolean(accessibility_.get(), kHighContrastKey) ? DesktopContrast::More
                                                                                             : DesktopContrast::NoPreference;
}

void ContrastSetting::on_change(GSettings*, const gchar*, gpointer self) {
    auto* setting = static_cast<ContrastSetting*>(self);
    const DesktopContrast now = setting->read();
    if (now == setting->current_) return;
    setting->current_ = now;
    setting->changed_(now);
}

}  // namespace veltrim::platform::gtk
