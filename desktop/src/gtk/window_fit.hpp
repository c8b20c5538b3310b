// The main window's size on GTK: its client area holds the configured page size in the web
// view's zoom (which follows the desktop's text size), never less than the least page size, and
// the window fits the work area of the monitor it opens on.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

#include "core/window_size.hpp"
#include "gobject_ptr.hpp"

namespace veltrim::platform::gtk {

// Logical pixels per CSS pixel of the page: WebKitGTK zooms the page by the screen's font
// resolution (the desktop's text size, GDK_DPI_SCALE included) over 96 dpi, times the view's own
// zoom level.
double page_zoom(WebKitWebView* view);

class WindowFit {
public:
    // Sets the window's default size and the view's least size; call before the window is shown.
    WindowFit(GtkWindow* window, WebKitWebView* view, PixelSize page, PixelSize least_page);
    WindowFit(const WindowFit&) = delete;
    WindowFit& operator=(const WindowFit&) = delete;

private:
    static void on_zoom_changed(GObject*, GParamSpec*, gpointer self);
    static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer self);

    WindowSizes fit(PixelSize page) const;
    void apply_least(const WindowSizes& sizes);
    void zoom_changed();
    void mapped();

    GtkWindow* window_;
    WebKitWebView* view_;
    PixelSize page_;
    PixelSize least_page_;
    double zoom_;
    bool mapped_ = false;
    std::vector<std::unique_ptr<SignalConnection>> connections_;
};

}  // namespace veltrim::platform::gtk
