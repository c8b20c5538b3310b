#include "tab_cycle.hpp"

#include <gtk/gtk.h>

#include <initializer_list>

namespace veltrim::platform::gtk {

namespace {

// Set while a press given back to the page is on its way: a page with no control at all hands
// that one back too, and it must not go round again.
constexpr const char* kResent = "veltrim-tab-resent";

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
    g_object_set_data(G_OBJECT(view), kResent, GINT_TO_POINTER(1));
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.time = gtk_get_current_event_time();
        event->key.state = backward ? GDK_SHIFT_MASK : 0;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        if (keyboard) gdk_event_set_device(event, keyboard);
        gtk_widget_event(view, event);
        gdk_event_free(event);
    }
}

// The toolkit asks the view to take the focus in a direction. With the focus already in the
// view, that is the page handing it back at one of its ends.
gboolean on_focus(GtkWidget* view, GtkDirectionType direction, gpointer) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
    if (!gtk_widget_has_focus(view)) return FALSE;  // coming in from elsewhere: the view takes it as usual
    if (g_object_get_data(G_OBJECT(view), kResent)) {
        g_object_set_data(G_OBJECT(view), kResent, nullptr);
        return TRUE;  // nothing in the page takes the focus: it stays with the view
    }
    resend_tab(view, direction == GTK_DIR_TAB_BACKWARD);
    return TRUE;
}

// A press of the user's own starts afresh.
gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer) {
    if (!event->send_event) g_object_set_data(G_OBJECT(view), kResent, nullptr);
    return FALSE;
}

}  // namespace

void keep_tab_cycle_in_page(WebKitWebView* view) {
    g_signal_connect(view, "focus", G_CALLBACK(on_focus), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace veltrim::platform::gtk
