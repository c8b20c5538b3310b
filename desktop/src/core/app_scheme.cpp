/*
 * Recognizes addresses of the app's own origin and turns its requests into embedded assets.
 */
#include "app_scheme.hpp"

namespace veltrim::platform {

bool is_app_origin(std::string_view uri) {
    auto sep = uri.find("://");
    if (sep == std::string_view::npos || uri.substr(0, sep) != kAppScheme) return false;
    std::string_view rest = uri.substr(sep + 3);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    return authority == kAppHost;
}

AppAnswer answer_app_request(const AssetTable& table, std::string_view method, std::string_view path) {
    AppAnswer answer;
    if (method != "GET" && method != "HEAD") {
        answer.status = 405;
        answer.with_body = false;
        return answer;
    }
    answer.with_body = method == "GET";
    answer.asset = serve_asset(table, path);
    if (!answer.asset) answer.status = 404;
    return answer;
}

}  // namespace veltrim::platform
