#include "window_fit.hpp"

#include <cmath>
#include <memory>

namespace veltrim::platform::gtk {

namespace {

constexpr double kReferenceDpi = 96.0;

// The monitor's work area (what panels and docks leave), in logical pixels: the window's own
// monitor once it is shown, before that the primary one (the first where none is marked).
// GDK gives it in the window's own units at every output scale, so it is taken as it comes: on
// X11 divided by GDK_SCALE, on Wayland the output's logical size (from xdg-output, or the mode
// over the scale), where the compositor tells no panels and the work area is the whole output.
std::optional<PixelSize> work_area(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return PixelSize{area.width, area.height};
}

// What the window adds around its client area once it is shown: the window manager's frame
// (X11) and the title bar GTK draws itself (Wayland, or where the desktop asks for it); nothing
// while it is not known.
PixelSize decorations(GtkWindow* window, WebKitWebView* view) {
    PixelSize added;
    GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
    if (!shown) return added;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(shown, &frame);
    added.width = std::max(0, frame.width - gdk_window_get_width(shown));
    added.height = std::max(0, frame.height - gdk_window_get_height(shown));
    // The window's own title bar is its internal child beside the view.
    struct Search {
        GtkWidget* view;
        int height = 0;
    } search{GTK_WIDGET(view)};
    gtk_container_forall(GTK_CONTAINER(window),
                         +[](GtkWidget* child, gpointer data) {
                             auto* s = static_cast<Search*>(data);
                             if (child != s->view && gtk_widget_get_visible(child))
                                 s->height += gtk_widget_get_allocated_height(child);
                         },
                         &search);
    added.height += search.height;
    return added;
}

}  // namespace

double page_zoom(WebKitWebView* view) {
    const double dpi = gdk_screen_get_resolution(gtk_widget_get_screen(GTK_WIDGET(view)));
    const double text = dpi > 0 ? dpi / kReferenceDpi : 1.0;
    return text * webkit_web_view_get_zoom_level(view);
}

WindowFit::WindowFit(GtkWindow* window, WebKitWebView* view, PixelSize page, PixelSize least_page)
    : window_(window), view_(view), page_(page), least_page_(least_page), zoom_(page_zoom(view)) {
    const WindowSizes sizes = fit(page_);
    apply_least(sizes);
    gtk_window_set_default_size(window_, sizes.size.width, sizes.size.height);
    // The web view takes a new text size from the settings (and its own zoom level) as it comes.
    connections_.push_back(std::make_unique<SignalConnection>(gtk_widget_get_settings(GTK_WIDGET(view_)), "notify::gtk-xft-dpi",
                                                              G_CALLBACK(on_zoom_changed), this));
    connections_.push_back(
        std::make_unique<SignalConnection>(view_, "notify::zoom-level", G_CALLBACK(on_zoom_changed), this));
    connections_.push_back(std::make_unique<SignalConnection>(window_, "map-event", G_CALLBACK(on_mapped), this));
}

WindowSizes WindowFit::fit(PixelSize page) const {
    return fit_window({zoom_, page, least_page_, work_area(window_), decorations(window_, view_)});
}

// The least size is the web view's, to which GTK adds the title bar it draws itself; a geometry
// hint on the window would count the title bar in and leave the page smaller.
void WindowFit::apply_least(const WindowSizes& sizes) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), sizes.least.width, sizes.least.height);
}

void WindowFit::on_zoom_changed(GObject*, GParamSpec*, gpointer self) { static_cast<WindowFit*>(self)->zoom_changed(); }

gboolean WindowFit::on_mapped(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<WindowFit*>(self)->mapped();
    return FALSE;
}

// Once shown, the window's monitor and frame are known: a window that would reach past the work
// area is made to fit it.
void WindowFit::mapped() {
    if (mapped_) return;
    mapped_ = true;
    const WindowSizes sizes = fit(page_);
    apply_least(sizes);
    const int client_width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    const int client_height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    if (client_width > sizes.size.width || client_height > sizes.size.height)
        gtk_window_resize(window_, std::min(client_width, sizes.size.width), std::min(client_height, sizes.size.height));
}

// A new text size: the page keeps the size it had, in the new zoom, within the work area.
void WindowFit::zoom_changed() {
    const double before = zoom_;
    zoom_ = page_zoom(view_);
    if (std::abs(zoom_ - before) < 1e-9) return;
    const PixelSize shown_page{static_cast<int>(std::lround(gtk_widget_get_allocated_width(GTK_WIDGET(view_)) / before)),
                               static_cast<int>(std::lround(gtk_widget_get_allocated_height(GTK_WIDGET(view_)) / before))};
    const WindowSizes sizes = fit(mapped_ ? shown_page : page_);
    apply_least(sizes);
    if (mapped_) gtk_window_resize(window_, sizes.size.width, sizes.size.height);
    else gtk_window_set_default_size(window_, sizes.size.width, sizes.size.height);
}

}  // namespace veltrim::platform::gtk
