// The web-view module's one exported symbol: the executable loads the module and takes the
// platform's factories from here.
#include "core/platform.hpp"

namespace {

const veltrim::platform::Backend backend{&veltrim::platform::default_builder, &veltrim::platform::executable_icon_source};

}  // namespace

extern "C" __attribute__((visibility("default"))) const veltrim::platform::Backend* veltrim_webview_backend(
    unsigned interface_version) {
    return interface_version == veltrim::platform::kWebViewModuleInterface ? &backend : nullptr;
}
