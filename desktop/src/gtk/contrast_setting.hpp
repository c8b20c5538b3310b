// The desktop's accessibility setting for more contrast on GTK (org.gnome.desktop.a11y.interface
// high-contrast, where its schema is installed), followed while the program runs.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "core/desktop_contrast.hpp"
#include "gobject_ptr.hpp"

namespace veltrim::platform::gtk {

class ContrastSetting {
public:
    using Changed = std::function<void(DesktopContrast)>;
    // Called with the new setting whenever it changes.
    explicit ContrastSetting(Changed changed);
    ContrastSetting(const ContrastSetting&) = delete;
    ContrastSetting& operator=(const ContrastSetting&) = delete;

    DesktopContrast current() const { return current_; }

private:
    static void on_change(GSettings*, const gchar*, gpointer self);
    DesktopContrast read() const;

    Changed changed_;
    GObjectPtr<GSettings> accessibility_;  // none where the desktop's schema is not installed
    std::unique_ptr<SignalConnection> connection_;
    DesktopContrast current_ = DesktopContrast::NoPreference;
};

}  // namespace veltrim::platform::gtk
