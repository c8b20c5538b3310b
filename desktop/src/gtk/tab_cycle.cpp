#include "tab_cycle.hpp"

#include <gtk/gtk.h>

#include <initializer_list>

namespace veltrim::platform::gtk {

namespace {

// One press can reach the view's focus handler twice at an end: once as WebKit hands the focus
// back, and once as the toolkit's own Tab binding, when WebKit passes on the key it did not use.
// Each press of the user's (told apart by its time; the key passed on keeps it) is given back to
// the page once; a page with no control at all hands that one back too, and it goes no further.
struct TabCycle {
    guint32 press_time = 0;  // of the user's latest press
    bool resent = false;     // that press went back to the page already
};

constexpr const char* kCycle = "veltrim-tab-cycle";

TabCycle& cycle_of(GtkWidget* view) { return *static_cast<TabCycle*>(g_object_get_data(G_OBJECT(view), kCycle)); }

// The page, which has let go of its last (or first) control, gets the same key once more: from
// no focused element, WebKit's own order takes it to the first (or last) control, as a keyboard
// focus, so the ring shows.
void resend_tab(GtkWidget* view, bool backward) {
    GdkWindow* window = gtk_widget_get_window(view);
    if (!window) return;
    GdkDisplay* display = gtk_widget_get_display(view);
    const guint keyval = backward ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
    guint16 keycode = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Tab, &keys, &count) && count > 0)
        keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = backward ? GDK_SHIFT_MASK : 0;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        if (keyboard) gdk_event_set_device(event, keyboard);
        gtk_widget_event(view, event);
        gdk_event_free(event);
    }
}

// The toolkit asks the view to take the focus in a direction. With the focus already in the
// view, the page has let it go at one of its ends.
gboolean on_focus(GtkWidget* view, GtkDirectionType direction, gpointer) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
    if (!gtk_widget_has_focus(view)) return FALSE;  // coming in from elsewhere: the view takes it as usual
    TabCycle& cycle = cycle_of(view);
    if (!cycle.resent) {
        cycle.resent = true;
        resend_tab(view, direction == GTK_DIR_TAB_BACKWARD);
    }
    return TRUE;  // the focus stays in the view
}

gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer) {
    TabCycle& cycle = cycle_of(view);
    // Only a Tab press is one: the Shift before a Shift+Tab, which WebKit passes on as well after
    // the Tab itself, would otherwise look like a new press and let the Tab be given back twice.
    const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab;
    if (tab && !event->send_event && event->time != cycle.press_time) {
        cycle.press_time = event->time;
        cycle.resent = false;
    }
    return FALSE;
}

}  // namespace

void keep_tab_cycle_in_page(WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(view), kCycle, new TabCycle, +[](gpointer cycle) { delete static_cast<TabCycle*>(cycle); });
    g_signal_connect(view, "focus", G_CALLBACK(on_focus), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace veltrim::platform::gtk
