// The desktop's accessibility setting for more contrast as the page reads it: the global
// window.__VELTRIM_DESKTOP_CONTRAST__ ('more' or 'no-preference'), set before the page's own
// scripts run and set anew, with the window event veltrim:desktop-contrast, when it changes.
// (GTK's high-contrast themes need nothing of the shell: under them WebKitGTK itself makes
// (prefers-contrast: more) match, and follows a change of theme.)
#pragma once

#include <string>

namespace veltrim {

enum class DesktopContrast { NoPreference, More };

// The script that sets the global; `announce` adds the event, for a page that is already running.
std::string desktop_contrast_script(DesktopContrast contrast, bool announce);

}  // namespace veltrim
