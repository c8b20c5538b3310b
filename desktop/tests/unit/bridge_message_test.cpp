/*
 * Tests the steps that turn a page's message into a command: parsing the invocation text, checking
 * it against the permission table for the calling window and origin, checking the command that a
 * raw body part names, and decoding base64. The permission tests fix the order of checks: a
 * command outside the grant is refused by name before its arguments, body or headers are examined.
 * Outcomes become text through failure(), and value_or turns a success into "accepted".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bridge_message.hpp"
#include "result_text.hpp"

namespace veltrim::platform {
namespace {

TEST(Invocation, ParsesArgumentsAndHeaders) {
    // The arguments stay a JSON value and write back exactly as they were sent.
    Invocation a = *parse_invocation(R"({"cmd":"plugin:dialog|save","args":{"options":{"title":"t"}},"headers":{}})");
    EXPECT_EQ(a.command, "plugin:dialog|save");
    EXPECT_EQ(json::write(a.args), R"({"options":{"title":"t"}})");

    // A null args value still yields an object, as the is_object check shows.
    Invocation b = *parse_invocation(R"({"cmd":"plugin:fs|write_text_file","args":null,"headers":{"Path":"%2Ftmp%2Fa","options":"{}"}})");
    EXPECT_EQ(b.headers.at("path"), "%2Ftmp%2Fa");  // names without regard to case
    EXPECT_EQ(b.headers.at("OPTIONS"), "{}");
    EXPECT_TRUE(b.args.is_object());

    // Each text breaks one rule: empty, not JSON, not an object, cmd missing, empty or not a
    // string, args an array, or a header value that is not a string. Every one of them gives
    // Invalid.
    for (const char* bad : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":""})", R"({"cmd":1})",
                            R"({"cmd":"x","args":[1]})", R"({"cmd":"x","headers":{"a":1}})"})
        EXPECT_EQ(parse_invocation(bad).error().kind, ErrorKind::Invalid) << bad;
}

TEST(Invocation, RefusesCommandsOutsideTheGrantBeforeLookingAtTheirArguments) {
    PermissionTable table;
    // The only grant is the save dialog, for window main under OriginKind::Local.
    table.emplace("plugin:dialog|save", std::vector<PermissionEntry>{{OriginKind::Local, {"main"}, {}, std::nullopt}});
    auto refusal = [&](std::string_view message, CommandCaller caller) {
        return failure(read_invocation(message, table, caller)).value_or("accepted");
    };
    const std::pair<const char*, const char*> refused[] = {
        {R"({"cmd":"plugin:dialog|message","args":5})", "plugin:dialog|message"},
        {R"({"cmd":"plugin:dialog|message","args":[1],"body":"***","headers":{"a":1}})", "plugin:dialog|message"},
        {R"({"cmd":"plugin:nothing|here","body":7})", "plugin:nothing|here"},
        {R"({"cmd":"plugin:fs|write_text_file","headers":[]})", "plugin:fs|write_text_file"},
    };
    // A command that is not in the table is refused by name, even when its args, body or headers
    // are malformed as well.
    for (auto [message, name] : refused)
        EXPECT_EQ(refusal(message, {"main", true}), "Command " + std::string(name) + " not allowed by ACL") << message;
    // A granted command from the wrong place is refused the same way, whatever its arguments.
    EXPECT_EQ(refusal(R"({"cmd":"plugin:dialog|save","args":5})", {"main", false}),
              "Command plugin:dialog|save not allowed by ACL");
    EXPECT_EQ(refusal(R"({"cmd":"plugin:dialog|save","args":5})", {"other", true}),
              "Command plugin:dialog|save not allowed by ACL");
    // Granted: now the arguments count.
    EXPECT_EQ(refusal(R"({"cmd":"plugin:dialog|save","args":5})", {"main", true}), "command arguments must be an object");
    EXPECT_EQ(refusal(R"({"cmd":"plugin:dialog|save","args":{}})", {"main", true}), "accepted");
    // Text that is not JSON names no command, so it gets the generic invalid message instead of an
    // ACL refusal.
    EXPECT_EQ(refusal("not json", {"main", true}), "invalid command message");
}

// The parts of a raw body name their command, and a refused command is refused at its first
// part with the same text as in the argument form.
TEST(Invocation, RefusesBodyPartsOfCommandsOutsideTheGrant) {
    PermissionTable table;
    table.emplace("plugin:fs|write_text_file", std::vector<PermissionEntry>{{OriginKind::Local, {"main"}, {}, std::nullopt}});
    struct Case {
        std::optional<std::string> command;
        CommandCaller caller;
        const char* answer;
    };
    // The caller pairs a window label with whether it is the app origin. A missing or empty
    // command name is invalid and not an ACL refusal, because there is no name to refuse.
    const Case cases[] = {
        {"plugin:fs|write_text_file", {"main", true}, "accepted"},
        {"plugin:fs|write_file", {"main", true}, "Command plugin:fs|write_file not allowed by ACL"},
        {"plugin:dialog|message", {"main", true}, "Command plugin:dialog|message not allowed by ACL"},
        {"plugin:fs|write_text_file", {"main", false}, "Command plugin:fs|write_text_file not allowed by ACL"},
        {"plugin:fs|write_text_file", {"other", true}, "Command plugin:fs|write_text_file not allowed by ACL"},
        {std::nullopt, {"main", true}, "invalid command message"},
        {"", {"main", true}, "invalid command message"},
    };
    for (const auto& c : cases) {
        const std::string answer = failure(check_body_part(c.command, table, c.caller)).value_or("accepted");
        EXPECT_EQ(answer, c.answer) << c.command.value_or("<none>") << " from " << c.caller.window_label << "/"
                                    << c.caller.app_origin;
    }
}

// Only padded base64 whose length is a multiple of four decodes. Missing padding, too much
// padding, padding in the middle and spaces are all refused. "+/8=" shows the two high symbols:
// 62, 63 and 60 give the bits 11111011 11111111, which are the bytes 0xfb 0xff.
TEST(Base64, DecodesPaddedTextAndRefusesTheRest) {
    auto text = [](std::string_view s) {
        auto b = base64_decode(s);
        return b ? std::string(b->begin(), b->end()) : std::string("<none>");
    };
    EXPECT_EQ(text(""), "");
    EXPECT_EQ(text("YQ=="), "a");
    EXPECT_EQ(text("YWI="), "ab");
    EXPECT_EQ(text("YWJj"), "abc");
    EXPECT_EQ(text("YWJj+/8="), "abc\xfb\xff");
    EXPECT_EQ(text("YQ"), "<none>");
    EXPECT_EQ(text("Y==="), "<none>");
    EXPECT_EQ(text("YQ==YQ=="), "<none>");
    EXPECT_EQ(text("Y Q="), "<none>");
}

}  // namespace
}  // namespace veltrim::platform
