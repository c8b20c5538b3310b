#include <gtest/gtest.h>

#include "core/json.hpp"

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
    ASSERT_NE(find(v, "s"), nullptr);
    EXPECT_EQ(as_string(*find(v, "s")), "t");
    EXPECT_EQ(find(v, "missing"), nullptr);
    EXPECT_THROW(as_string(*find(v, "n")), std::runtime_error);
    EXPECT_EQ(find(parse("[1]"), "s"), nullptr);
}

}  // namespace
}  // namespace veltrim::json

namespace veltrim::json {
namespace {

std::string nested(size_t depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

TEST(Json, RefusesNestingBeyondTheDepthLimit) {
    EXPECT_NO_THROW(parse(nested(256, '[', ']')));
    EXPECT_THROW(parse(nested(257, '[', ']')), ParseError);
    EXPECT_THROW(parse(nested(100000, '[', ']')), ParseError);  // refused, never a stack overflow
    std::string objects;
    for (int i = 0; i < 300; ++i) objects += "{\"a\":";
    objects += "1" + std::string(300, '}');
    EXPECT_THROW(parse(objects), ParseError);
    EXPECT_THROW(parse(nested(5, '[', ']'), Limits{1024, 4}), ParseError);
    EXPECT_NO_THROW(parse(nested(4, '[', ']'), Limits{1024, 4}));
}

TEST(Json, RefusesTextsBeyondTheSizeLimitUnread) {
    const std::string text = "\"" + std::string(1000, 'x') + "\"";
    EXPECT_EQ(as_string(parse(text, Limits{text.size(), 8})).size(), 1000u);
    EXPECT_THROW(parse(text, Limits{text.size() - 1, 8}), ParseError);
    // A huge but well-formed payload within the limit reads in one pass.
    const std::string big = "{\"body\":\"" + std::string(32 << 20, 'A') + "\"}";
    EXPECT_EQ(as_string(*find(parse(big), "body")).size(), size_t{32} << 20);
}

TEST(Json, WritesIntegralNumbersWithoutAFractionAndKeepsTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"[1e3, 2.0, -0.5, 0.1, 9007199254740993, 1.5e300]", "[1000,2,-0.5,0.1,9007199254740993,1.5e+300]"},
        {R"({"b":1,"a":{"d":2,"c":3}})", R"({"b":1,"a":{"d":2,"c":3}})"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(write(parse(in)), out) << in;
    EXPECT_EQ(quote("a\"\n\x01中"), "\"a\\\"\\n\\u0001中\"");
}

}  // namespace
}  // namespace veltrim::json
