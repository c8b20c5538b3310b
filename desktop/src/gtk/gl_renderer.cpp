#include "gl_renderer.hpp"

#include <X11/Xlib.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdkx.h>

#include <memory>
#include <string_view>

namespace veltrim::platform::gtk {

namespace {

// An initialised EGL display, terminated when it goes.
struct EglDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    ~EglDisplay() {
        if (display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(display);
        eglReleaseThread();
    }
};

struct XDisplayClose {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

std::optional<std::string> renderer_of(EGLDisplay display) {
    if (!eglInitialize(display, nullptr, nullptr)) return std::nullopt;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) return std::nullopt;
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT) return std::nullopt;
    const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
    std::optional<std::string> renderer;
    if (surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context)) {
        const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (text) renderer = text;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    eglDestroyContext(display, context);
    return renderer;
}

// A GPU the drivers can reach has a device node: a render node of the kernel's graphics layer,
// or the NVIDIA driver's own node. Without one every GL renderer draws on the CPU, and loading
// a driver only to hear so costs start-up time and memory.
}  // namespace

bool has_gpu_device() {
    if (g_file_test("/dev/nvidia0", G_FILE_TEST_EXISTS)) return true;
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir) return false;
    bool found = false;
    while (const gchar* name = g_dir_read_name(dir))
        if (std::string_view(name).starts_with("renderD")) found = true;
    g_dir_close(dir);
    return found;
}

std::optional<std::string> probe_gl_renderer(GdkDisplay* display) {
    if (!has_gpu_device()) return std::nullopt;
    return read_gl_renderer(display);
}

std::optional<std::string> read_gl_renderer(GdkDisplay* gdk_display) {
    // Without the platform extensions there is no display to ask (and no entry point to call).
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) return std::nullopt;
    // Mesa's display without a window system picks the device the web process draws with, and
    // needs no connection; elsewhere (other drivers) the X server's own GL is asked.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EglDisplay egl{eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)};
        if (egl.display != EGL_NO_DISPLAY)
            if (auto renderer = renderer_of(egl.display)) return renderer;
    }
    if (gdk_display && GDK_IS_X11_DISPLAY(gdk_display) && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_x11")) {
        // A connection of its own, so that nothing of this probe stays on the toolkit's.
        std::unique_ptr<Display, XDisplayClose> x(XOpenDisplay(DisplayString(gdk_x11_display_get_xdisplay(gdk_display))));
        if (!x) return std::nullopt;
        std::optional<std::string> renderer;
        {
            EglDisplay egl{eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_EXT, x.get(), nullptr)};
            if (egl.display != EGL_NO_DISPLAY) renderer = renderer_of(egl.display);
        }
        return renderer;
    }
    return std::nullopt;
}

}  // namespace veltrim::platform::gtk
