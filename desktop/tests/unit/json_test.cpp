#include <gtest/gtest.h>

#include "../parse_or_fail.hpp"
#include "core/json.hpp"

namespace veltrim::json {
namespace {

Error invalid(const std::string& message) { return make_error(ErrorKind::Invalid, message); }

TEST(Json, ParsesAndWritesBackCompactly) {
    const std::pair<const char*, const char*> cases[] = {
        {R"( {"a": [1, 2.5, -3e2, true, false, null], "b": {"c": "x"}} )", R"({"a":[1,2.5,-300,true,false,null],"b":{"c":"x"}})"},
        {R"("\u4e2d\u6587 \ud83d\ude00 \"q\" \\ \/ \n")", "\"中文 😀 \\\"q\\\" \\\\ / \\n\""},
        {R"({"z":1,"a":2})", R"({"z":1,"a":2})"},  // member order kept
        {"[]", "[]"},
        {"\"\\u0001\"", "\"\\u0001\""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(write(parse_or_fail(in)), out) << in;
}

// A malformed text is an Invalid result that says where the text goes wrong and how; nothing is
// thrown at the caller.
TEST(Json, RefusesMalformedTextWithAnErrorThatSaysWhereAndWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "at line 1, column 1: syntax error while parsing value - unexpected end of input"},
        {"{", "at line 1, column 2: syntax error while parsing object key - unexpected end of input"},
        {"[1,]", "at line 1, column 4: syntax error while parsing value - unexpected ']'"},
        {"{\"a\" 1}", "at line 1, column 6: syntax error while parsing object separator"},
        {"01", "at line 1, column 2: syntax error while parsing value - unexpected number literal; expected end of input"},
        {"1.", "at line 1, column 3: syntax error while parsing value - invalid number"},
        {"tru", "at line 1, column 4: syntax error while parsing value - invalid literal"},
        {"\"abc", "at line 1, column 5: syntax error while parsing value - invalid string: missing closing quote"},
        {"\"\\x\"", "at line 1, column 3: syntax error while parsing value - invalid string: forbidden character after backslash"},
        {"\"\\ud800\"", "at line 1, column 8: syntax error while parsing value - invalid string: surrogate"},
        {"{} x", "at line 1, column 4: syntax error while parsing value - invalid literal; last read: '{} x'; expected end of input"},
        {"\"a\nb\"", "at line 2, column 0: syntax error while parsing value - invalid string: control character U+000A"},
        {"[1 2]", "at line 1, column 4: syntax error while parsing array - unexpected number literal; expected ']'"},
        {"-", "at line 1, column 2: syntax error while parsing value - invalid number; expected digit after '-'"},
        {"\"\xff\"", "at line 1, column 2: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"1e999", "number overflow parsing '1e999'"},
    };
    for (auto [text, where] : cases) {
        std::optional<Result<Value>> parsed;
        EXPECT_NO_THROW(parsed.emplace(parse(text))) << text;
        ASSERT_TRUE(parsed) << text;
        ASSERT_FALSE(parsed->ok()) << text << " read as " << write(**parsed);
        EXPECT_EQ(parsed->error().kind, ErrorKind::Invalid) << text;
        EXPECT_EQ(parsed->error().message.rfind("invalid JSON: ", 0), 0u) << parsed->error().message;
        EXPECT_NE(parsed->error().message.find(where), std::string::npos) << text << ": " << parsed->error().message;
    }
}

// The outcome of a typed access without its value.
template <class T>
Result<void> outcome(const Result<T>& read) {
    return read ? Result<void>() : Result<void>(read.error());
}

TEST(Json, FindsMembersAndChecksKinds) {
    Value v = parse_or_fail(R"({"s": "t", "n": 2, "b": true, "a": [1, 2], "o": {"k": null}, "z": null})");
    ASSERT_NE(find(v, "s"), nullptr);
    EXPECT_EQ(*as_string(*find(v, "s")), "t");
    EXPECT_EQ(find(v, "missing"), nullptr);
    EXPECT_EQ(as_string(*find(v, "n")).error(), invalid("expected a string"));
    EXPECT_EQ(find(parse_or_fail("[1]"), "s"), nullptr);

    // Each typed access takes the member of its own kind and refuses every other, naming what it expected.
    struct Access {
        const char* key;
        const char* kind;
        Result<void> (*read)(const Value&);
    };
    const Access accesses[] = {
        {"s", "a string", [](const Value& x) { return outcome(as_string(x)); }},
        {"n", "a number", [](const Value& x) { return outcome(as_number(x)); }},
        {"b", "a boolean", [](const Value& x) { return outcome(as_bool(x)); }},
        {"a", "an array", [](const Value& x) { return outcome(as_array(x)); }},
        {"o", "an object", [](const Value& x) { return outcome(as_object(x)); }},
    };
    for (const auto& access : accesses) {
        for (const char* key : {"s", "n", "b", "a", "o", "z"}) {
            Result<void> read = access.read(*find(v, key));
            if (std::string_view(key) == access.key) {
                EXPECT_TRUE(read.ok()) << access.kind << " of " << key;
            } else {
                ASSERT_FALSE(read.ok()) << access.kind << " of " << key;
                EXPECT_EQ(read.error(), invalid(std::string("expected ") + access.kind)) << access.kind << " of " << key;
            }
        }
    }
    EXPECT_EQ(*as_number(*find(v, "n")), 2);
    EXPECT_EQ(*as_bool(*find(v, "b")), true);
    const Value& items = *find(v, "a");
    ASSERT_TRUE(as_array(items).ok());
    EXPECT_EQ(*as_array(items), &items.get_ref<const Array&>());  // the value's own items
    ASSERT_TRUE(as_object(*find(v, "o")).ok());
    EXPECT_EQ((*as_object(*find(v, "o")))->count("k"), 1u);
}

}  // namespace
}  // namespace veltrim::json

namespace veltrim::json {
namespace {

std::string nested(size_t depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

TEST(Json, RefusesNestingBeyondTheDepthLimit) {
    const Error too_deep = invalid("invalid JSON: nested too deeply");
    EXPECT_TRUE(parse(nested(256, '[', ']')).ok());
    EXPECT_EQ(parse(nested(257, '[', ']')).error(), too_deep);
    EXPECT_EQ(parse(nested(100000, '[', ']')).error(), too_deep);  // refused, never a stack overflow
    std::string objects;
    for (int i = 0; i < 300; ++i) objects += "{\"a\":";
    objects += "1" + std::string(300, '}');
    EXPECT_EQ(parse(objects).error(), too_deep);
    EXPECT_EQ(parse(nested(5, '[', ']'), Limits{1024, 4}).error(), too_deep);
    EXPECT_TRUE(parse(nested(4, '[', ']'), Limits{1024, 4}).ok());
}

TEST(Json, RefusesTextsBeyondTheSizeLimitUnread) {
    const std::string text = "\"" + std::string(1000, 'x') + "\"";
    const Result<Value> within = parse(text, Limits{text.size(), 8});
    ASSERT_TRUE(within.ok()) << within.error().message;
    EXPECT_EQ(as_string(*within)->size(), 1000u);
    EXPECT_EQ(parse(text, Limits{text.size() - 1, 8}).error(), invalid("invalid JSON: the text is longer than 1001 bytes"));
    // A huge but well-formed payload within the limit reads in one pass.
    const std::string big = "{\"body\":\"" + std::string(32 << 20, 'A') + "\"}";
    EXPECT_EQ(as_string(*find(parse_or_fail(big), "body"))->size(), size_t{32} << 20);
}

TEST(Json, WritesIntegralNumbersWithoutAFractionAndKeepsTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"[1e3, 2.0, -0.5, 0.1, 9007199254740993, 1.5e300]", "[1000,2,-0.5,0.1,9007199254740993,1.5e+300]"},
        {R"({"b":1,"a":{"d":2,"c":3}})", R"({"b":1,"a":{"d":2,"c":3}})"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(write(parse_or_fail(in)), out) << in;
    EXPECT_EQ(quote("a\"\n\x01中"), "\"a\\\"\\n\\u0001中\"");
}

}  // namespace
}  // namespace veltrim::json
