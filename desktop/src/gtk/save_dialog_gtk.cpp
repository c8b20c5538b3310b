#include <memory>

#include "gobject_ptr.hpp"
#include "save_dialog.hpp"

namespace veltrim::platform::gtk {

namespace {
struct PendingSave {
    GObjectPtr<GtkFileChooserNative> dialog;
    std::function<void(std::optional<std::string>)> done;
    gulong response_handler = 0;

    // The one answer: the dialog goes, then the caller hears the outcome.
    void answer(std::optional<std::string> path) {
        if (!done) return;
        auto finish = std::move(done);
        done = nullptr;
        g_signal_handler_disconnect(dialog.get(), response_handler);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog.get()));
        finish(std::move(path));
    }
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::shared_ptr<PendingSave> pending = *static_cast<std::shared_ptr<PendingSave>*>(data);  // lives through the answer
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (file) path = file.get();
    }
    pending->answer(std::move(path));
}
}  // namespace

CloseSaveDialog ask_native_save_path(GtkWindow* parent, const SaveDialogOptions& options,
                                     std::function<void(std::optional<std::string>)> done) {
    auto pending = std::make_shared<PendingSave>();
    pending->dialog = adopt(gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), parent,
                                                        GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    pending->done = std::move(done);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_path.empty()) {
        if (g_path_is_absolute(options.default_path.c_str())) {
            gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
        } else {
            gtk_file_chooser_set_current_name(chooser, options.default_path.c_str());
        }
    }
    for (const auto& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser sinks it
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(pending->dialog.get());
    pending->response_handler = g_signal_connect_data(
        native, "response", G_CALLBACK(on_response), new std::shared_ptr<PendingSave>(pending),
        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PendingSave>*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(native);
    return [pending] { pending->answer(std::nullopt); };
}

#ifndef VELTRIM_TEST_BUILD
CloseSaveDialog ask_save_path(GtkWindow* parent, const SaveDialogOptions& options,
                              std::function<void(std::optional<std::string>)> done) {
    return ask_native_save_path(parent, options, std::move(done));
}
#endif

}  // namespace veltrim::platform::gtk
