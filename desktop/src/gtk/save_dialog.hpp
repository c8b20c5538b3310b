// The save-file dialog of the "dialog" service.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "core/commands.hpp"

namespace veltrim::platform::gtk {

// Asks for a file to save to, modal to the parent; `done` gets the chosen path or none when
// the user cancelled. Returns at once; `done` runs later on the main thread.
void ask_save_path(GtkWindow* parent, const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done);

}  // namespace veltrim::platform::gtk
