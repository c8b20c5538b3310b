// The application icons on GTK: the executable's own icon images, decoded for the context and
// for the window.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

#include "core/app_context.hpp"
#include "gobject_ptr.hpp"

namespace veltrim::platform::gtk {

// The window's icon list: the context's default window icon first, then every other size the
// executable carries. A size that does not decode is left out with a warning.
std::vector<GObjectPtr<GdkPixbuf>> window_icons(const AppContext& context);

}  // namespace veltrim::platform::gtk
