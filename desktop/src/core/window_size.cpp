#include "window_size.hpp"

#include <algorithm>
#include <cmath>

namespace veltrim {

namespace {

// A page length in logical pixels; the small tolerance keeps 420 x 1.1 at 462, not 463.
int zoomed(int css, double zoom) { return static_cast<int>(std::ceil(css * zoom - 1e-6)); }

}  // namespace

WindowSizes fit_window(const WindowSizeInput& in) {
    const double zoom = std::isfinite(in.zoom) && in.zoom > 0 ? in.zoom : 1.0;
    WindowSizes out{{zoomed(in.page.width, zoom), zoomed(in.page.height, zoom)},
                    {zoomed(in.least_page.width, zoom), zoomed(in.least_page.height, zoom)}};
    out.size.width = std::max(out.size.width, out.least.width);
    out.size.height = std::max(out.size.height, out.least.height);
    if (in.work_area && in.work_area->width > 0 && in.work_area->height > 0) {
        const int room_width = std::max(1, in.work_area->width - std::max(0, in.decorations.width));
        const int room_height = std::max(1, in.work_area->height - std::max(0, in.decorations.height));
        out.size = {std::min(out.size.width, room_width), std::min(out.size.height, room_height)};
        out.least = {std::min(out.least.width, room_width), std::min(out.least.height, room_height)};
    }
    return out;
}

}  // namespace veltrim
