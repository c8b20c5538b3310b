#include "csp.hpp"

namespace veltrim {

std::string csp_text_with_script_hashes(const ContentSecurityPolicy& policy, const std::vector<std::string>& hashes) {
    std::string out;
    for (const auto& directive : policy) {
        if (!out.empty()) out += "; ";
        out += directive.name;
        for (const auto& source : directive.sources) out += ' ' + source;
        if (directive.name == "script-src")
            for (const auto& hash : hashes) out += ' ' + hash;
    }
    return out;
}

std::string csp_text(const ContentSecurityPolicy& policy) { return csp_text_with_script_hashes(policy, {}); }

}  // namespace veltrim
