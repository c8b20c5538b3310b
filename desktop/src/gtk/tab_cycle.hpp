// Tab past the page's last control goes on to its first, and Shift+Tab before its first to its
// last, as in a native window. WebKit hands the focus back to the toolkit at either end of the
// page; the window holds nothing but the web view, so the toolkit would give it straight back and
// the document itself would hold the focus, with no ring, until the next press.
#pragma once

#include <webkit2/webkit2.h>

namespace veltrim::platform::gtk {

// Keeps the Tab cycle of the view's pages inside the view (for as long as the view lives).
void keep_tab_cycle_in_page(WebKitWebView* view);

}  // namespace veltrim::platform::gtk
