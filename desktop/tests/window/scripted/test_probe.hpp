// Test build only: reports what the window tests check (loads, script results, dialogs) as
// JSON lines to the file named by VELTRIM_TEST_PROBE and runs the script of VELTRIM_TEST_SCRIPT
// once the first page has loaded. The script may change a GTK setting through an alert (see
// test_probe.cpp).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "probe_report.hpp"

namespace veltrim::platform::gtk::test_probe {

void attach(WebKitWebView* view);

}  // namespace veltrim::platform::gtk::test_probe
