// A window's answer to its web process ending without being asked (a crash, the kernel ending it
// for its memory): the start page is loaded again, and the dead document's calls are let go
// first. When the page keeps ending (core/page_recovery.hpp), the window shows a notice of the
// toolkit's own in place of the web view, with a button to try again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "core/page_recovery.hpp"
#include "gobject_ptr.hpp"

namespace veltrim::platform::gtk {

class WebProcessWatch {
public:
    // `document_gone` lets go of what the dead document was waiting for; it runs before anything
    // else is done about an end.
    WebProcessWatch(GtkWindow* window, WebKitWebView* view, std::string start_uri, std::function<void()> document_gone);
    ~WebProcessWatch();
    WebProcessWatch(const WebProcessWatch&) = delete;
    WebProcessWatch& operator=(const WebProcessWatch&) = delete;

private:
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static void on_retry(GtkButton*, gpointer self);
    void terminated(WebKitWebProcessTerminationReason reason);
    void show_notice();
    void retry();

    GtkWindow* window_;
    WebKitWebView* view_;
    std::string start_uri_;
    std::function<void()> document_gone_;
    PageRecovery recovery_;
    GObjectPtr<GtkWidget> notice_;        // made when first shown
    GObjectPtr<WebKitWebView> held_view_;  // the view while the notice stands in its place
    std::unique_ptr<SignalConnection> terminated_;
};

}  // namespace veltrim::platform::gtk
