/*
 * Checks the app's custom scheme in two parts: which page URIs count as the app's own origin, and
 * how a request for an embedded asset is answered for each method and path. Both tests run a table
 * of cases in a loop and stream the URI, or the method and path, into every failure, so a failing
 * row names itself.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/app_scheme.hpp"

namespace veltrim::platform {
namespace {

// Only the veltrim scheme on the bare host localhost passes, with or without a path or query. A
// port, a user part or another host fails, and so do http on the loopback address, data and about
// URIs, and the empty string.
TEST(AppOrigin, IsTheCustomSchemeOnLocalhostOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"veltrim://localhost/index.html", true},
        {"veltrim://localhost", true},
        {"veltrim://localhost?x=1", true},
        {"veltrim://localhost:8080/", false},
        {"veltrim://evil.example/", false},
        {"veltrim://user@localhost/", false},
        {"http://localhost/", false},
        {"http://127.0.0.1:8787/", false},
        {"data:text/html,hi", false},
        {"about:blank", false},
        {"", false},
    };
    for (auto [uri, expected] : cases) EXPECT_EQ(is_app_origin(uri), expected) << uri;
}

TEST(AppRequests, GetServesHeadAnswersHeadersAloneOtherMethodsAre405) {
    const AssetTable table = embedded_asset_table();
    struct Case {
        const char* method;
        const char* path;
        int status;
        bool with_body;
        const char* key;
    };
    // Paths that do not percent-decode still get the start page, so GET and HEAD answer 200 for
    // them. Method names match case by case, so a lowercase get is 405 like POST, and a 405
    // carries no asset at all.
    const Case cases[] = {
        {"GET", "/index.html", 200, true, "/index.html"},
        {"GET", "/%zz", 200, true, "/index.html"},
        {"GET", "/index.html%00", 200, true, "/index.html"},
        {"HEAD", "/index.html", 200, false, "/index.html"},
        {"HEAD", "/%00", 200, false, "/index.html"},
        {"POST", "/index.html", 405, false, nullptr},
        {"PUT", "/index.html", 405, false, nullptr},
        {"DELETE", "/", 405, false, nullptr},
        {"OPTIONS", "/", 405, false, nullptr},
        {"get", "/", 405, false, nullptr},
    };
    for (const auto& c : cases) {
        AppAnswer a = answer_app_request(table, c.method, c.path);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(a.with_body, c.with_body) << c.method << " " << c.path;
        if (c.key) {
            ASSERT_TRUE(a.asset) << c.method << " " << c.path;
            EXPECT_EQ(a.asset->key, c.key);
            EXPECT_EQ(a.asset->content_type, "text/html; charset=utf-8");
        } else {
            EXPECT_FALSE(a.asset) << c.method << " " << c.path;
        }
    }
}


}  // namespace
}  // namespace veltrim::platform
