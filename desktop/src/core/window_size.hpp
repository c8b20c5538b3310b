// The main window's sizes on a given screen: the page is laid out in CSS pixels, which the web
// view zooms (with the desktop's text size) into the window's logical pixels, and the window must
// fit the work area of its monitor.
#pragma once

#include <optional>

namespace veltrim {

struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct WindowSizeInput {
    double zoom = 1.0;              // logical pixels per CSS pixel of the page; 1 when not known
    PixelSize page;                 // the configured client area, in CSS pixels of the page
    PixelSize least_page;           // the least client area, in CSS pixels
    std::optional<PixelSize> work_area;  // the monitor's work area, in logical pixels
    PixelSize decorations;          // what frame and title bar add around the client area
};

// The client area's size and least size, in logical pixels.
struct WindowSizes {
    PixelSize size;
    PixelSize least;
    friend bool operator==(const WindowSizes&, const WindowSizes&) = default;
};

// The page's sizes zoomed (whole pixels, rounded up so that the page never gets less), then
// held within the room the work area leaves the client area: there the window fits its monitor
// and the page scrolls. A zoom that is not a positive number counts as 1.
WindowSizes fit_window(const WindowSizeInput& input);

}  // namespace veltrim
