#include "desktop_contrast.hpp"

namespace veltrim {

std::string desktop_contrast_script(DesktopContrast contrast, bool announce) {
    std::string script = std::string("window.__VELTRIM_DESKTOP_CONTRAST__ = '") +
                         (contrast == DesktopContrast::More ? "more" : "no-preference") + "';";
    if (announce) script += "\nwindow.dispatchEvent(new Event('veltrim:desktop-contrast'));";
    return script;
}

}  // namespace veltrim
