#include "web_process_watch.hpp"

#include <utility>

#ifdef VELTRIM_TEST_BUILD
#include "test_probe.hpp"
#endif

namespace veltrim::platform::gtk {

namespace {

constexpr const char* kNoticeTitle = "页面意外停止运行";
constexpr const char* kNoticeText = "页面在一分钟内多次意外停止，已不再自动重新加载。本机保存的数据不受影响。";
constexpr const char* kRetry = "重新加载";

WebProcessEnd end_of(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return WebProcessEnd::Crashed;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebProcessEnd::ExceededMemoryLimit;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return WebProcessEnd::Requested;
    }
    return WebProcessEnd::Crashed;  // a reason of a later WebKit: the page is gone all the same
}

GtkWidget* make_notice(GtkWidget** button) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);

    GtkWidget* title = gtk_label_new(nullptr);
    GCharPtr markup(g_markup_printf_escaped("<span size=\"large\" weight=\"bold\">%s</span>", kNoticeTitle));
    gtk_label_set_markup(GTK_LABEL(title), markup.get());
    GtkWidget* text = gtk_label_new(kNoticeText);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 24);
    gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
    *button = gtk_button_new_with_label(kRetry);
    gtk_widget_set_halign(*button, GTK_ALIGN_CENTER);
    gtk_widget_set_can_default(*button, TRUE);
    // Read out with the notice when the button takes the focus.
    atk_object_set_description(gtk_widget_get_accessible(*button), kNoticeTitle);

    gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), *button, FALSE, FALSE, 0);
    return box;
}

}  // namespace

WebProcessWatch::WebProcessWatch(GtkWindow* window, WebKitWebView* view, std::string start_uri,
                                 std::function<void()> document_gone)
    : window_(window), view_(view), start_uri_(std::move(start_uri)), document_gone_(std::move(document_gone)) {
    terminated_ = std::make_unique<SignalConnection>(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

WebProcessWatch::~WebProcessWatch() = default;

void WebProcessWatch::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    static_cast<WebProcessWatch*>(self)->terminated(reason);
}

void WebProcessWatch::on_retry(GtkButton*, gpointer self) { static_cast<WebProcessWatch*>(self)->retry(); }

void WebProcessWatch::terminated(WebKitWebProcessTerminationReason reason) {
    const WebProcessEnd why = end_of(reason);
    const Recovery what = recovery_.ended(why, PageRecovery::Clock::now());
    if (what == Recovery::Nothing) return;
    g_printerr("%s\n", recovery_log_line(why, what).c_str());
    document_gone_();
    if (what == Recovery::Reload) webkit_web_view_load_uri(view_, start_uri_.c_str());
    else show_notice();
}

// The notice takes the web view's place in the window (which holds one child), and its least
// size, so that the window keeps its size; the view is kept aside for the retry.
void WebProcessWatch::show_notice() {
    if (held_view_) return;
    GtkWidget* button = nullptr;
    if (!notice_) {
        notice_ = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(make_notice(&button))));
        g_signal_connect(button, "clicked", G_CALLBACK(on_retry), this);
        g_object_set_data(G_OBJECT(notice_.get()), "veltrim-retry", button);
#ifdef VELTRIM_TEST_BUILD
        test_probe::watch_notice(button, {kNoticeTitle, kNoticeText});
#endif
    }
    button = GTK_WIDGET(g_object_get_data(G_OBJECT(notice_.get()), "veltrim-retry"));
    int least_width = -1, least_height = -1;
    gtk_widget_get_size_request(GTK_WIDGET(view_), &least_width, &least_height);
    gtk_widget_set_size_request(notice_.get(), least_width, least_height);
    held_view_ = retain(view_);
    gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), notice_.get());
    gtk_widget_show_all(notice_.get());
    gtk_widget_grab_default(button);
    gtk_widget_grab_focus(button);
}

void WebProcessWatch::retry() {
    if (!held_view_) return;
    recovery_.retry();
    gtk_container_remove(GTK_CONTAINER(window_), notice_.get());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    held_view_.reset();  // the window holds the view again
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, start_uri_.c_str());
}

}  // namespace veltrim::platform::gtk
