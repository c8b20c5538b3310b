// The save-file dialog of the "dialog" service.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "core/save_dialog_options.hpp"

namespace veltrim::platform::gtk {

// Closes the dialog while it is still open, which answers it as cancelled; does nothing once it
// has been answered.
using CloseSaveDialog = std::function<void()>;

// Asks for a file to save to, modal to the parent; `done` gets the chosen path or none when
// the user cancelled (or the dialog was closed). Returns at once; `done` runs once, later, on the
// main thread, never from within this call.
CloseSaveDialog ask_save_path(GtkWindow* parent, const SaveDialogOptions& options,
                              std::function<void(std::optional<std::string>)> done);

// The system's own save-file dialog, which ask_save_path opens.
CloseSaveDialog ask_native_save_path(GtkWindow* parent, const SaveDialogOptions& options,
                                     std::function<void(std::optional<std::string>)> done);

}  // namespace veltrim::platform::gtk
