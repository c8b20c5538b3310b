// Test build only: appends one JSON line to the file named by VELTRIM_TEST_PROBE. Used by the
// web-view module's probe and by the executable's own dialogs alike.
#pragma once

#include <string>

namespace veltrim::platform::gtk::test_probe {

void report(const std::string& json_line);

}  // namespace veltrim::platform::gtk::test_probe
