#include "probe_report.hpp"

#include <cstdlib>
#include <fstream>

namespace veltrim::platform::gtk::test_probe {

void report(const std::string& json_line) {
    const char* path = std::getenv("VELTRIM_TEST_PROBE");
    if (!path || !*path) return;
    std::ofstream out(path, std::ios::app);
    out << json_line << '\n';
}

}  // namespace veltrim::platform::gtk::test_probe
