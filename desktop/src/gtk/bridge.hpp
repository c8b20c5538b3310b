// The command bridge of a window on WebKitGTK: carries the page's script messages on the bridge's
// channel to the window's protocol (core/bridge_protocol.hpp) and runs what it asks for: the
// replies, the save dialog, and the file writes, which run on a writer thread of their own.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "core/result.hpp"

namespace veltrim::platform::gtk {

struct PendingWrite;
struct WindowHost;

// Writes on the writer thread, one after the other, and reports from the main loop. Letting it
// go waits for a running write to finish.
class FileWriter {
public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter() {
        if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);  // lets a running write finish
    }

    // System when the writer thread or the write cannot start.
    Result<void> write_later(std::unique_ptr<PendingWrite> write);

private:
    GThreadPool* pool_ = nullptr;
};

// The handler of the bridge's channel; `host` is the sending window's WindowHost.
gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply, gpointer host);

// A new document in the top frame: the old one's calls are dropped and its successor's bridge
// introduces itself with a fresh key. `host` is the window's WindowHost.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer host);

// The top frame's document is gone without a successor yet (its web process ended): its calls
// are dropped now, so that nothing of them reaches the page that follows.
void on_document_gone(WindowHost& host);

}  // namespace veltrim::platform::gtk
