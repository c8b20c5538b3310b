#include "webview_module.hpp"

#include <dlfcn.h>

#include <system_error>

namespace veltrim {

namespace fs = std::filesystem;

std::vector<fs::path> webview_module_candidates(const fs::path& executable, const fs::path& installed_dir) {
    // Without the executable's own place there is nowhere safe to look: a bare name would be
    // searched on the loader's path, a relative one below the working folder.
    if (!executable.is_absolute()) return {};
    const fs::path folder = executable.parent_path();
    std::vector<fs::path> out{folder / platform::kWebViewModuleFile};
    fs::path installed = (folder / installed_dir / platform::kWebViewModuleFile).lexically_normal();
    if (installed != out.front()) out.push_back(std::move(installed));
    return out;
}

Result<const platform::Backend*> load_webview_module(const std::vector<fs::path>& candidates) {
    if (candidates.empty()) return make_error(ErrorKind::Setup, "no place to look for the web-view module");
    const fs::path* chosen = &candidates.front();
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) {
            chosen = &candidate;
            break;
        }
    }
    // RTLD_LOCAL: the module's own copies of the shell's code stay its own.
    void* handle = dlopen(chosen->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return make_error(ErrorKind::NotFound, why ? why : "cannot load " + chosen->string());
    }
    auto entry = reinterpret_cast<platform::BackendEntry>(dlsym(handle, platform::kWebViewModuleEntry));
    if (!entry) {
        dlclose(handle);
        return make_error(ErrorKind::Setup, chosen->string() + " is not the shell's web-view module");
    }
    const platform::Backend* backend = entry(platform::kWebViewModuleInterface);
    if (!backend || !backend->default_builder || !backend->executable_icon_source) {
        dlclose(handle);
        return make_error(ErrorKind::Setup, chosen->string() + " belongs to another build of the shell");
    }
    return backend;
}

fs::path executable_path() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

}  // namespace veltrim
