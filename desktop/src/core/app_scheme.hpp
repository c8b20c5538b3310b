// The app's own origin and the answers to its requests, without any toolkit.
#pragma once

#include <optional>
#include <string_view>

#include "asset_table.hpp"

namespace veltrim::platform {

// The app's own origin: a custom scheme under a fixed local host name, the same at every start.
inline constexpr std::string_view kAppScheme = "veltrim";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "veltrim://localhost";

// True when the address belongs to the app's origin (scheme and host, no port, no user info).
bool is_app_origin(std::string_view uri);

// The answer to a request of the app's origin: GET serves the asset, HEAD its headers alone (an
// empty body), and every other method gets 405 with an empty body. The asset is none with 404
// (nothing to serve) and 405.
struct AppAnswer {
    int status = 200;
    std::optional<ServedAsset> asset;
    bool with_body = true;
};
AppAnswer answer_app_request(const AssetTable& table, std::string_view method, std::string_view path);

}  // namespace veltrim::platform
