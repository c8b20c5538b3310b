#include <gtest/gtest.h>

#include "context/json.hpp"

namespace veltrim::json {
namespace {

TEST(Json, ParsesAndWritesBackCompactly) {
    const std::pair<const char*, const char*> cases[] = {
        {R"( {"a": [1, 2.5, -3e2, true, false, null], "b": {"c": "x"}} )", R"({"a":[1,2.5,-300,true,false,null],"b":{"c":"x"}})"},
        {R"("\u4e2d\u6587 \ud83d\ude00 \"q\" \\ \/ \n")", "\"中文 😀 \\\"q\\\" \\\\ / \\n\""},
        {R"({"z":1,"a":2})", R"({"z":1,"a":2})"},  // member order kept
        {"[]", "[]"},
        {"\"\\u0001\"", "\"\\u0001\""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(write(parse(in)), out) << in;
}

TEST(Json, RefusesMalformedText) {
    const char* cases[] = {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "tru", "\"abc", "\"\\x\"", "\"\\ud800\"",
                           "{} x", "\"a\nb\"", "[1 2]", "-"};
    for (const char* text : cases) EXPECT_THROW(parse(text), ParseError) << text;
}

TEST(Json, FindsMembersAndChecksKinds) {
    Value v = parse(R"({"s": "t", "n": 2})");
    ASSERT_NE(v.find("s"), nullptr);
    EXPECT_EQ(v.find("s")->as_string(), "t");
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_THROW(v.find("n")->as_string(), std::runtime_error);
    EXPECT_EQ(parse("[1]").find("s"), nullptr);
}

}  // namespace
}  // namespace veltrim::json
