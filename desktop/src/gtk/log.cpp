// Warnings go to GLib's log, which prints them on standard error.
#include <glib.h>

#include "core/platform.hpp"

namespace veltrim::platform {

void log_warning(const std::string& message) { g_warning("%s", message.c_str()); }

}  // namespace veltrim::platform
