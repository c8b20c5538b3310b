// The machine's GL renderer as its driver names it (GL_RENDERER), read once at start.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <string>

namespace veltrim::platform::gtk {

// Creates a throw-away GL ES context through EGL (without a surface of the display, or on a
// connection of its own to the display's X server) and reads its renderer. None when the machine
// has no GPU device (then no driver is loaded), when EGL or GL is not there or no context can be
// made.
std::optional<std::string> probe_gl_renderer(GdkDisplay* display);

// The parts of the probe: whether the machine has a GPU device node at all, and the renderer
// read through EGL (the display may be null: then only Mesa's display without a window system
// is tried).
bool has_gpu_device();
std::optional<std::string> read_gl_renderer(GdkDisplay* display);

}  // namespace veltrim::platform::gtk
