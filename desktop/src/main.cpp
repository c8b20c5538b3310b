// Veltrim desktop shell: one window whose web view runs the embedded front end.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "core/startup.hpp"

namespace veltrim {

// The body of the context thread: builds the context from the lent asset record.
Result<AppContext> context_thread_body(const AssetTable& assets, const IconSource& icons) {
    return build_app_context(assets, icons, &platform::log_warning);
}

}  // namespace veltrim

int main() {
    // A fatal error anywhere on the main thread ends the process as a start-up failure would.
    std::set_terminate([] {
        std::fputs("fatal error in the Veltrim desktop app\n", stderr);
        std::_Exit(veltrim::START_FAILURE_EXIT_CODE);
    });

    auto builder = veltrim::platform::default_builder();
    auto icons = veltrim::platform::executable_icon_source();
    int code = veltrim::start(
        *builder, &veltrim::embedded_asset_table, [&](const veltrim::AssetTable& lent) { return veltrim::context_thread_body(lent, *icons); },
        &veltrim::run_on_thread, std::cerr);
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}
