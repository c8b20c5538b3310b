/* Window tests under Wayland: a weston module that, on SIGUSR2, asks every window shown on the
 * compositor to close, as a compositor's close does when the user closes a window from its
 * task bar, its overview or a key binding (xdg_toplevel.close). A headless weston has no input
 * with which the test could do that otherwise. */
#include <signal.h>

#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>

static int close_every_window(int signal_number, void *data)
{
	struct weston_compositor *compositor = data;
	struct weston_view *view;

	(void)signal_number;
	wl_list_for_each(view, &compositor->view_list, link) {
		if (weston_surface_is_desktop_surface(view->surface))
			weston_desktop_surface_close(weston_surface_get_desktop_surface(view->surface));
	}
	return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	struct wl_event_loop *loop = wl_display_get_event_loop(compositor->wl_display);

	(void)argc;
	(void)argv;
	if (!wl_event_loop_add_signal(loop, SIGUSR2, close_every_window, compositor))
		return -1;
	weston_log("window tests: SIGUSR2 closes every window\n");
	return 0;
}
