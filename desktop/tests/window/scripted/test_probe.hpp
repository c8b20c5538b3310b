// Test build only: reports what the window tests check (loads, script results, dialogs) as
// JSON lines to the file named by VELTRIM_TEST_PROBE and runs the script of VELTRIM_TEST_SCRIPT
// once the first page has loaded, and the one of VELTRIM_TEST_LATER_SCRIPT (as "later-script")
// after every later load. The script may change a GTK setting through an alert (see
// test_probe.cpp).
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "probe_report.hpp"

namespace veltrim::platform::gtk::test_probe {

void attach(WebKitWebView* view);

// Reports the shell's notice in place of a page that keeps ending ("recovery-notice": its texts,
// and its button's label and centre in the window's client area) each time the button is laid out.
void watch_notice(GtkWidget* button, std::vector<std::string> texts);

}  // namespace veltrim::platform::gtk::test_probe
