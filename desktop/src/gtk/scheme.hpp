// The app's own origin on WebKitGTK: the custom scheme that serves the embedded front end.
#pragma once

#include <webkit2/webkit2.h>

#include "core/app_context.hpp"

namespace veltrim::platform::gtk {

// Registers the app's scheme on the web context, as secure and CORS-enabled; its requests are
// answered from the context's asset table, the pages with the context's policy. The context
// outlives the web context.
void register_app_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace veltrim::platform::gtk
