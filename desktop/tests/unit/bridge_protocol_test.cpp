// The window's bridge protocol without a web view: messages in, replies and effects out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/bridge_protocol.hpp"
#include "test_files.hpp"

namespace veltrim::platform {
namespace {

constexpr const char* kPage = "veltrim://localhost/index.html";
constexpr const char* kSave = R"({"cmd":"plugin:dialog|save","args":{"options":{"title":"t"}},"headers":{}})";

std::string write_text(const std::string& path, bool with_options = false) {
    return R"({"cmd":"plugin:fs|write_text_file","args":null,"headers":{"path":)" + json::quote(path) +
           (with_options ? R"(,"options":"{}"})" : "}") + "}";
}

// What the protocol asked for, one line per effect, as the tables compare it.
std::string describe(const std::vector<Effect>& effects) {
    std::string out;
    for (const auto& effect : effects) {
        if (!out.empty()) out += "; ";
        if (auto* a = std::get_if<Answer>(&effect)) {
            out += a->outcome ? "answer " + json::write(*a->outcome) : "error " + a->outcome.error().message;
        } else if (auto* open = std::get_if<OpenSaveDialog>(&effect)) {
            out += "dialog " + open->options.title;
        } else if (std::get_if<CloseDialog>(&effect)) {
            out += "close dialog";
        } else if (auto* write = std::get_if<StartWrite>(&effect)) {
            out += "write " + write->target.path;
            for (const auto& part : write->body) out += " " + part;
        } else if (std::get_if<Forget>(&effect)) {
            out += "forget";
        }
    }
    return out;
}

class Bridge : public ::testing::Test {
protected:
    Bridge() {
        for (const char* name : {"plugin:dialog|save", "plugin:fs|write_text_file", "plugin:window|title"})
            table_.emplace(name, std::vector<PermissionEntry>{{OriginKind::Local, {"main"}, {}, std::nullopt}});
    }
    void SetUp() override {
        EXPECT_EQ(describe(bridge_.document_committed()), "");
        EXPECT_EQ(send(hello("key-1")), "answer null");
    }

    static PageMessage hello(const std::string& key, const std::string& uri = kPage) {
        PageMessage m;
        m.page_uri = uri;
        m.hello = MessageField::of_text(key);
        return m;
    }
    static PageMessage command(const std::string& text, const std::string& key = "key-1", const std::string& uri = kPage) {
        PageMessage m;
        m.page_uri = uri;
        m.key = MessageField::of_text(key);
        m.text = MessageField::of_text(text);
        return m;
    }
    static PageMessage with_body(PageMessage m, double transfer, double parts) {
        m.transfer = MessageField::of_number(transfer);
        m.parts = MessageField::of_number(parts);
        return m;
    }
    static PageMessage part(double transfer, double index, const std::string& base64,
                            const std::string& cmd = "plugin:fs|write_text_file", const std::string& key = "key-1") {
        PageMessage m;
        m.page_uri = kPage;
        m.key = MessageField::of_text(key);
        m.cmd = MessageField::of_text(cmd);
        m.transfer = MessageField::of_number(transfer);
        m.index = MessageField::of_number(index);
        m.part = MessageField::of_text(base64);
        return m;
    }

    std::string send(const PageMessage& m) {
        auto step = bridge_.receive(m);
        last_ = step.call;
        return describe(step.effects);
    }
    // Opens the save dialog and answers it with the path.
    void choose(const std::string& path) {
        ASSERT_EQ(send(command(kSave)), "dialog t");
        ASSERT_EQ(describe(bridge_.dialog_answered(last_, path)), "answer " + json::quote(path));
    }

    PermissionTable table_;
    GrantedPaths granted_;
    BridgeProtocol bridge_{"main", table_, {Service::Dialog, Service::Fs}, granted_};
    CallId last_ = 0;
};

// Each row fails more than one check: the answer names the first in the bridge's order (frame,
// origin, key, the command's name before its body or arguments, the grant, the granted path).
TEST_F(Bridge, RefusesInItsOrderOfChecks) {
    const std::string other_origin = "https://example.com/";
    const std::string refused_save = "error Command plugin:dialog|save not allowed by ACL";
    struct Case {
        const char* what;
        PageMessage message;
        std::string answer;
    };
    PageMessage no_key = command(kSave);
    no_key.key = {};
    PageMessage numeric_key = command(kSave);
    numeric_key.key = MessageField::of_number(1);
    PageMessage part_without_command = part(1, 0, "eA==");
    part_without_command.cmd = {};
    PageMessage part_not_text = part(1, 0, "eA==");
    part_not_text.part = MessageField::of_number(5);
    PageMessage no_text = command(kSave);
    no_text.text = {};
    PageMessage transfer_not_a_number = command(write_text("/tmp/a.json"));
    transfer_not_a_number.transfer = MessageField::other();
    const Case cases[] = {
        // Frame: the top document's bridge spoke first; a second introduction is someone else.
        {"a second hello", hello("key-2"), "error invalid command message"},
        {"an empty hello", hello(""), "error invalid command message"},
        // Origin, then key: a sender without the app's grant is refused every command by name.
        {"the right key from another origin", command(kSave, "key-1", other_origin), refused_save},
        {"a wrong key", command(kSave, "key-2"), refused_save},
        {"no key", no_key, refused_save},
        {"a key that is no text", numeric_key, refused_save},
        {"another origin, arguments that are wrong as well",
         command(R"({"cmd":"plugin:dialog|save","args":5})", "key-1", other_origin), refused_save},
        {"a frame's body part for a granted command", part(1, 0, "eA==", "plugin:fs|write_text_file", "key-2"),
         "error Command plugin:fs|write_text_file not allowed by ACL"},
        // The command's name comes before its body and its arguments.
        {"a part of a command outside the grant, from the page", part(1, 7, "***", "plugin:fs|write_file"),
         "error Command plugin:fs|write_file not allowed by ACL"},
        {"a part that names no command", part_without_command, "error invalid command message"},
        {"a part that is no text", part_not_text, "error invalid command message"},
        {"a command outside the grant with wrong arguments", command(R"({"cmd":"plugin:dialog|message","args":5})"),
         "error Command plugin:dialog|message not allowed by ACL"},
        {"a command outside the grant with a body", with_body(command(R"({"cmd":"plugin:shell|open"})"), 9, 3),
         "error Command plugin:shell|open not allowed by ACL"},
        {"no command text", no_text, "error invalid command message"},
        {"a command text that is not JSON", command("{not json"), "error invalid command message"},
        // Granted: now the arguments count, then whether anything here carries the command out.
        {"granted, wrong arguments", command(R"({"cmd":"plugin:dialog|save","args":5})"),
         "error command arguments must be an object"},
        {"granted, wrong dialog options", command(R"({"cmd":"plugin:dialog|save","args":{"options":{"title":3}}})"),
         "error invalid save dialog options"},
        {"granted, nothing carries it out", command(R"({"cmd":"plugin:window|title"})"),
         "error Command plugin:window|title not found"},
        {"a transfer that is no number", transfer_not_a_number, "error invalid command message"},
        // The path last: only what the user chose in the dialog may be written.
        {"a path never granted", with_body(command(write_text("/tmp/a.json")), 1, 0), "error forbidden path: /tmp/a.json"},
        {"a write without a body", command(write_text("/tmp/a.json")), "error missing file contents"},
    };
    for (const auto& c : cases) EXPECT_EQ(send(c.message), c.answer) << c.what;
    EXPECT_EQ(bridge_.pending_calls(), 0u);
}

TEST_F(Bridge, AHelloCountsOnlyOnceForEachNewAppDocument) {
    BridgeProtocol fresh{"main", table_, {Service::Dialog, Service::Fs}, granted_};
    // No document committed yet: nobody may introduce itself.
    EXPECT_EQ(describe(fresh.receive(hello("early")).effects), "error invalid command message");
    // A document of another origin never gets a key.
    EXPECT_EQ(describe(fresh.document_committed()), "");
    EXPECT_EQ(describe(fresh.receive(hello("k", "https://example.com/")).effects), "error invalid command message");
    EXPECT_EQ(describe(fresh.receive(hello("k")).effects), "answer null");
    EXPECT_EQ(describe(fresh.receive(hello("k")).effects), "error invalid command message");
    // The next document's bridge brings its own key; the old one is worth nothing from then on.
    EXPECT_EQ(describe(fresh.document_committed()), "");
    EXPECT_EQ(describe(fresh.receive(command(kSave, "k")).effects), "error Command plugin:dialog|save not allowed by ACL");
    EXPECT_EQ(describe(fresh.receive(hello("k2")).effects), "answer null");
    EXPECT_EQ(describe(fresh.receive(command(kSave, "k2")).effects), "dialog t");
}

TEST_F(Bridge, TheDialogsPathIsGrantedAndTheWriteTakesItsBodyInOrder) {
    const std::string path = "/home/u/Veltrim-data.json";
    EXPECT_EQ(send(with_body(command(write_text(path)), 1, 0)), "error forbidden path: " + path);
    choose(path);
    EXPECT_EQ(send(part(2, 0, "YQ==")), "answer null");
    EXPECT_EQ(send(part(2, 1, "Yg==")), "answer null");
    EXPECT_EQ(send(with_body(command(write_text(path, true)), 2, 2)), "write " + path + " YQ== Yg==");
    EXPECT_EQ(describe(bridge_.write_finished(last_, {})), "answer null");
    // A failed write rejects the call with its error.
    EXPECT_EQ(send(with_body(command(write_text(path)), 3, 0)), "write " + path);
    EXPECT_EQ(describe(bridge_.write_finished(last_, make_error(ErrorKind::Io, "failed to write x: No space left on device"))),
              "error failed to write x: No space left on device");
    // A cancelled dialog answers null and grants nothing.
    ASSERT_EQ(send(command(kSave)), "dialog t");
    EXPECT_EQ(describe(bridge_.dialog_answered(last_, std::nullopt)), "answer null");
    EXPECT_FALSE(granted_.allows("/home/u/other.json"));
}

TEST_F(Bridge, BodyPartsBelongToTheirTransferAndEachTransferIsTakenOnce) {
    const std::string path = "/home/u/a.json";
    choose(path);
    struct Row {
        const char* what;
        PageMessage message;
        std::string answer;
    };
    const Row rows[] = {
        // Two bodies on their way at once keep their own parts.
        {"transfer 1, part 0", part(1, 0, "AAAA"), "answer null"},
        {"transfer 2, part 0", part(2, 0, "BBBB"), "answer null"},
        {"transfer 1, part 1", part(1, 1, "CCCC"), "answer null"},
        {"transfer 2 taken", with_body(command(write_text(path)), 2, 1), "write " + path + " BBBB"},
        {"transfer 1 taken", with_body(command(write_text(path)), 1, 2), "write " + path + " AAAA CCCC"},
        // A part for a call already made: its transfer is closed.
        {"a part after its command", part(1, 2, "DDDD"), "error invalid command message"},
        // The same command twice would write the file again without its body.
        {"a duplicate final part", with_body(command(write_text(path)), 1, 2), "error invalid command message"},
        // A part out of order: its body cannot be put together, and its command fails.
        {"transfer 3, part 1 first", part(3, 1, "EEEE"), "error invalid command message"},
        {"transfer 3, part 0 late", part(3, 0, "FFFF"), "error invalid command message"},
        {"transfer 3 taken", with_body(command(write_text(path)), 3, 2), "error invalid command message"},
        // A command whose body lost or gained parts on the way.
        {"transfer 4, part 0", part(4, 0, "GGGG"), "answer null"},
        {"transfer 4 said to have 2", with_body(command(write_text(path)), 4, 2), "error invalid command body"},
        {"transfer 5 without its count", [&] {
             PageMessage m = with_body(command(write_text(path)), 5, 0);
             m.parts = {};
             return m;
         }(), "error invalid command body"},
        {"transfer 6 taken before its parts", with_body(command(write_text(path)), 6, 1), "error invalid command body"},
        {"transfer 6, part 0 after it", part(6, 0, "HHHH"), "error invalid command message"},
        {"a transfer that is no whole number", part(7.5, 0, "IIII"), "error invalid command message"},
    };
    for (const auto& row : rows) EXPECT_EQ(send(row.message), row.answer) << row.what;
}

TEST_F(Bridge, ACallIsAnsweredOnceAndOnlyByItsOwnKindOfWork) {
    ASSERT_EQ(send(command(kSave)), "dialog t");
    const CallId dialog = last_;
    choose("/home/u/a.json");
    ASSERT_EQ(send(with_body(command(write_text("/home/u/a.json")), 1, 0)), "write /home/u/a.json");
    const CallId write = last_;
    EXPECT_EQ(bridge_.pending_calls(), 2u);
    EXPECT_EQ(describe(bridge_.write_finished(dialog, {})), "");           // not a write
    EXPECT_EQ(describe(bridge_.dialog_answered(write, "/etc/passwd")), "");  // not a dialog
    EXPECT_FALSE(granted_.allows("/etc/passwd"));
    EXPECT_EQ(describe(bridge_.dialog_answered(dialog, "/home/u/b.json")), "answer \"/home/u/b.json\"");
    EXPECT_EQ(describe(bridge_.dialog_answered(dialog, "/home/u/c.json")), "");  // answered already
    EXPECT_FALSE(granted_.allows("/home/u/c.json"));
    EXPECT_EQ(describe(bridge_.write_finished(write, {})), "answer null");
    EXPECT_EQ(describe(bridge_.write_finished(write, make_error(ErrorKind::Io, "late"))), "");
    EXPECT_EQ(describe(bridge_.dialog_answered(9999, "/home/u/d.json")), "");  // never made
    EXPECT_EQ(bridge_.pending_calls(), 0u);
}

// A call's answer belongs to the document that made it: a reload while the save dialog is open
// closes the dialog, and whatever it answers reaches neither page, nor grants the path.
TEST_F(Bridge, TheCallsOfADocumentThatIsGoneAreDroppedAndTheirAnswersGoNowhere) {
    choose("/home/u/a.json");
    ASSERT_EQ(send(with_body(command(write_text("/home/u/a.json")), 1, 0)), "write /home/u/a.json");
    const CallId write = last_;
    ASSERT_EQ(send(command(kSave)), "dialog t");
    const CallId dialog = last_;
    EXPECT_EQ(send(part(2, 0, "AAAA")), "answer null");

    EXPECT_EQ(describe(bridge_.document_committed()), "forget; forget; close dialog");
    EXPECT_EQ(bridge_.pending_calls(), 0u);
    EXPECT_EQ(describe(bridge_.dialog_answered(dialog, "/home/u/chosen-late.json")), "");
    EXPECT_FALSE(granted_.allows("/home/u/chosen-late.json"));
    EXPECT_EQ(describe(bridge_.write_finished(write, {})), "");

    // The new document starts afresh: its own key, and no body parts of the old one.
    EXPECT_EQ(send(hello("key-2")), "answer null");
    EXPECT_EQ(send(with_body(command(write_text("/home/u/a.json"), "key-2"), 2, 1)), "error invalid command body");
    EXPECT_EQ(send(command(kSave, "key-2")), "dialog t");
    EXPECT_EQ(describe(bridge_.dialog_answered(last_, std::nullopt)), "answer null");
}

// Only the services the shell registered carry commands out; the grant is still checked first.
TEST_F(Bridge, CommandsOfAServiceThatIsNotRegisteredAreNotFound) {
    BridgeProtocol dialog_only{"main", table_, {Service::Dialog}, granted_};
    EXPECT_EQ(describe(dialog_only.document_committed()), "");
    EXPECT_EQ(describe(dialog_only.receive(hello("k")).effects), "answer null");
    EXPECT_EQ(describe(dialog_only.receive(with_body(command(write_text("/home/u/a.json"), "k"), 1, 0)).effects),
              "error Command plugin:fs|write_text_file not found");
    EXPECT_EQ(describe(dialog_only.receive(command(R"({"cmd":"plugin:fs|write_file"})", "k")).effects),
              "error Command plugin:fs|write_file not allowed by ACL");
    EXPECT_EQ(describe(dialog_only.receive(command(kSave, "k")).effects), "dialog t");
}

TEST(WriteBody, DecodesThePartsInOrderOrRefusesTheBody) {
    const std::filesystem::path dir = test_files::make_temp_folder("veltrim-body");
    ASSERT_FALSE(dir.empty());
    const std::string path = (dir / "out.json").string();
    std::vector<std::string> body = {"eyJh", "Ijox", "fQ=="};
    EXPECT_TRUE(write_body(FileWrite{path, path}, body));
    EXPECT_EQ(test_files::slurp(path), R"({"a":1})");
    EXPECT_TRUE(body.empty());
    std::vector<std::string> damaged = {"eyJh", "not base64!"};
    Result<void> refused = write_body(FileWrite{path, path}, damaged);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), make_error(ErrorKind::Invalid, "invalid command body"));
    EXPECT_EQ(test_files::slurp(path), R"({"a":1})");  // the file stays as it was
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veltrim::platform
