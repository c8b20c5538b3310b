// A drag source for the window tests: a small window at the given position whose button drags
// the given URIs as text/uri-list. Prints "ready" once shown and, for each drag, "dropped" when
// a target took the data or "refused" when none did.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_uris;

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                           reinterpret_cast<const guchar*>(g_uris.data()), static_cast<gint>(g_uris.size()));
}

gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
    std::printf("refused\n");
    std::fflush(stdout);
    return TRUE;  // no animation back to the source
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer) {
    // A drag that did not fail was taken by a target.
    if (gdk_drag_drop_succeeded(context)) {
        std::printf("dropped\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: drag_source <x> <y> <uri>...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i) g_uris += std::string(argv[i]) + "\r\n";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* button = gtk_button_new_with_label("drag me");
    gtk_container_add(GTK_CONTAINER(window), button);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(button, GDK_BUTTON1_MASK, &target, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
    g_signal_connect(button, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
    g_signal_connect(button, "drag-failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(button, "drag-end", G_CALLBACK(on_end), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         std::printf("ready\n");
                         std::fflush(stdout);
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
