// Whether an installed font can show the program's texts, which are all Simplified Chinese: told
// once at start on standard error, with the packages that bring one, when none can.
#pragma once

namespace veltrim::platform::gtk {

// One fontconfig query (which loads the font configuration GTK's text rendering uses next).
void warn_without_cjk_font();

}  // namespace veltrim::platform::gtk
