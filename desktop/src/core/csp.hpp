// The content-security policy of the app's pages.
#pragma once

#include <string>
#include <vector>

namespace veltrim {

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;
};

using ContentSecurityPolicy = std::vector<CspDirective>;

// "name source source; name source; ..." in the directives' order.
std::string csp_text(const ContentSecurityPolicy& policy);

// The policy text with the given hashes appended to the sources of script-src.
std::string csp_text_with_script_hashes(const ContentSecurityPolicy& policy, const std::vector<std::string>& hashes);

}  // namespace veltrim
