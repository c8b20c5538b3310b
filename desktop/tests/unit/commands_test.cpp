#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/commands.hpp"

namespace veltrim::platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veltrim-unit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    Invocation write_call(const std::string& encoded_path, std::string_view body) {
        Invocation call;
        call.command = "plugin:fs|write_text_file";
        call.body = Bytes(body.begin(), body.end());
        call.headers["path"] = encoded_path;
        return call;
    }

    fs::path dir_;
};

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

TEST(Invocation, ParsesArgumentsOrARawBodyWithHeaders) {
    Invocation a = parse_invocation(R"({"cmd":"plugin:dialog|save","args":{"options":{"title":"t"}},"body":null,"headers":{}})");
    EXPECT_EQ(a.command, "plugin:dialog|save");
    EXPECT_EQ(json::write(a.args), R"({"options":{"title":"t"}})");
    EXPECT_FALSE(a.body);

    Invocation b = parse_invocation(R"({"cmd":"plugin:fs|write_text_file","args":null,"body":"5Lit5paHCg==","headers":{"Path":"%2Ftmp%2Fa","options":"{}"}})");
    ASSERT_TRUE(b.body);
    EXPECT_EQ(std::string(b.body->begin(), b.body->end()), "中文\n");
    EXPECT_EQ(b.headers.at("path"), "%2Ftmp%2Fa");  // names without regard to case
    EXPECT_EQ(b.headers.at("OPTIONS"), "{}");
    EXPECT_TRUE(b.args.is_object());

    for (const char* bad : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":""})", R"({"cmd":1})",
                            R"({"cmd":"x","args":[1]})", R"({"cmd":"x","body":"***"})", R"({"cmd":"x","headers":{"a":1}})"})
        EXPECT_THROW(parse_invocation(bad), CommandError) << bad;
}

TEST(Invocation, RefusesCommandsOutsideTheGrantBeforeLookingAtTheirArguments) {
    PermissionTable table;
    table.emplace("plugin:dialog|save", std::vector<PermissionEntry>{{OriginKind::Local, {"main"}, {}, std::nullopt}});
    auto refusal = [&](std::string_view message, CommandCaller caller) {
        try {
            read_invocation(message, table, caller);
            return std::string("accepted");
        } catch (const CommandError& e) {
            return std::string(e.what());
        }
    };
    const std::pair<const char*, const char*> refused[] = {
        {R"({"cmd":"plugin:dialog|message","args":5})", "plugin:dialog|message"},
        {R"({"cmd":"plugin:dialog|message","args":[1],"body":"***","headers":{"a":1}})", "plugin:dialog|message"},
        {R"({"cmd":"plugin:nothing|here","body":7})", "plugin:nothing|here"},
        {R"({"cmd":"plugin:fs|write_text_file","headers":[]})", "plugin:fs|write_text_file"},
    };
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
        std::string answer = "accepted";
        try {
            check_body_part(c.command, table, c.caller);
        } catch (const CommandError& e) {
            answer = e.what();
        }
        EXPECT_EQ(answer, c.answer) << c.command.value_or("<none>") << " from " << c.caller.window_label << "/"
                                    << c.caller.app_origin;
    }
}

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

TEST(SaveOptions, ReadsTitleDefaultNameAndFilters) {
    auto o = parse_save_options(json::parse(
        R"({"options":{"title":"导出账号与本机数据","defaultPath":"Veltrim-data.json","filters":[{"name":"JSON 数据","extensions":["json"]}]}})"));
    EXPECT_EQ(o.title, "导出账号与本机数据");
    EXPECT_EQ(o.default_path, "Veltrim-data.json");
    ASSERT_EQ(o.filters.size(), 1u);
    EXPECT_EQ(o.filters[0].name, "JSON 数据");
    EXPECT_EQ(o.filters[0].extensions, std::vector<std::string>{"json"});
    EXPECT_TRUE(parse_save_options(json::parse("{}")).title.empty());
    EXPECT_THROW(parse_save_options(json::parse(R"({"options":{"title":3}})")), CommandError);
    EXPECT_THROW(parse_save_options(json::parse(R"({"options":{"filters":{}}})")), CommandError);
}

TEST(GrantedPaths, MatchExactlyAfterNormalising) {
    GrantedPaths granted;
    granted.grant("/home/u/Documents/../Veltrim-data.json");
    const std::pair<const char*, bool> cases[] = {
        {"/home/u/Veltrim-data.json", true},
        {"/home/u/./Veltrim-data.json", true},
        {"/home//u/Veltrim-data.json", true},
        {"/home/u/x/../Veltrim-data.json", true},
        {"/home/u/veltrim-data.json", false},
        {"/home/u/Veltrim-data.json.bak", false},
        {"/home/u", false},
        {"/home/u/Other.json", false},
        {"Veltrim-data.json", false},
        {"./home/u/Veltrim-data.json", false},
        {"", false},
    };
    for (auto [path, expected] : cases) EXPECT_EQ(granted.allows(path), expected) << path;
    GrantedPaths none;
    EXPECT_FALSE(none.allows("/home/u/Veltrim-data.json"));
    none.grant("relative.json");  // never a grant
    EXPECT_FALSE(none.allows("relative.json"));
}

TEST_F(TempFolder, WriteCreatesOrTruncatesTheGrantedFile) {
    const fs::path target = dir_ / "导出 data.json";
    GrantedPaths granted;
    granted.grant(target.string());
    const std::string encoded = "%2F" + [&] {
        std::string out;
        for (unsigned char c : target.string().substr(1)) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
        return out;
    }();
    write_text_file(granted, write_call(encoded, "a longer first version of the file"));
    EXPECT_EQ(slurp(target), "a longer first version of the file");
    write_text_file(granted, write_call(encoded, "{\n  \"schemaVersion\": 1\n}"));
    EXPECT_EQ(slurp(target), "{\n  \"schemaVersion\": 1\n}");
    write_text_file(granted, write_call(encoded, ""));
    EXPECT_EQ(slurp(target), "");
}

TEST_F(TempFolder, WriteRefusesPathsNeverGrantedAndBadRequests) {
    const fs::path granted_path = dir_ / "granted.json";
    GrantedPaths granted;
    granted.grant(granted_path.string());
    auto message = [&](const Invocation& call) {
        try {
            write_text_file(granted, call);
            return std::string("written");
        } catch (const CommandError& e) {
            return std::string(e.what());
        }
    };
    const std::string other = (dir_ / "other.json").string();
    EXPECT_EQ(message(write_call(other, "x")), "forbidden path: " + other);
    EXPECT_EQ(message(write_call("granted.json", "x")), "forbidden path: granted.json");
    EXPECT_EQ(message(write_call(granted_path.string() + "%2F..%2Fother.json", "x")), "forbidden path: " + granted_path.string() + "/../other.json");
    EXPECT_FALSE(fs::exists(other));

    Invocation no_path = write_call(granted_path.string(), "x");
    no_path.headers.clear();
    EXPECT_EQ(message(no_path), "missing path header");
    EXPECT_EQ(message(write_call("%zz", "x")), "invalid path header");
    Invocation bad_options = write_call(granted_path.string(), "x");
    bad_options.headers["options"] = "{not json";
    EXPECT_EQ(message(bad_options), "invalid options header");
    Invocation no_body = write_call(granted_path.string(), "x");
    no_body.body.reset();
    EXPECT_EQ(message(no_body), "missing file contents");
    EXPECT_FALSE(fs::exists(granted_path));

    // A granted path whose folder is gone fails the call instead of reporting success.
    const fs::path gone = dir_ / "gone" / "x.json";
    granted.grant(gone.string());
    EXPECT_EQ(message(write_call(gone.string(), "x")).rfind("failed to open " + gone.string(), 0), 0u);
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The file system refuses to let a file grow past `limit` bytes while `body` runs: the write
// fails half-way (EFBIG), as it does on a full disk.
template <typename Body>
void with_file_size_limit(rlim_t limit, Body body) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
}

TEST_F(TempFolder, AWriteThatFailsHalfWayLeavesThePreviousFileWholeAndNoTemporaryFile) {
    const fs::path target = dir_ / "Veltrim-data.json";
    const std::string previous = "{\n  \"schemaVersion\": 1\n}";
    std::ofstream(target) << previous;
    const std::string bigger(256 * 1024, 'x');
    std::optional<std::string> error;
    with_file_size_limit(64 * 1024, [&] {
        error = write_file(FileWrite{target.string(), target.string()},
                           std::span(reinterpret_cast<const std::uint8_t*>(bigger.data()), bigger.size()));
    });
    ASSERT_TRUE(error) << "the failed write was reported as a success";
    EXPECT_EQ(error->rfind("failed to write " + target.string() + ": ", 0), 0u) << *error;
    EXPECT_EQ(slurp(target).substr(0, 100), previous);
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"Veltrim-data.json"});
}

TEST_F(TempFolder, AProgramKilledDuringTheWriteLeavesThePreviousFileWhole) {
    const fs::path target = dir_ / "Veltrim-data.json";
    const std::string previous = "the previous complete export";
    std::ofstream(target) << previous;
    pid_t pid = fork();
    if (pid == 0) {
        // Growing past the limit kills the process on the spot (SIGXFSZ), in the middle of the write.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        rlimit limited{1024 * 1024, 1024 * 1024};
        setrlimit(RLIMIT_FSIZE, &limited);
        signal(SIGXFSZ, SIG_DFL);
        const std::vector<std::uint8_t> export_text(8 * 1024 * 1024, '{');
        write_file(FileWrite{target.string(), target.string()}, export_text);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not cut short: " << status;
    EXPECT_EQ(slurp(target).substr(0, 100), previous);
}

TEST_F(TempFolder, AReplacedFileKeepsItsModeAndALinkKeepsPointingAtItsFile) {
    const std::string text = "{\"schemaVersion\": 1}";
    auto write = [&](const fs::path& path) {
        return write_file(FileWrite{path.string(), path.string()},
                          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    // An existing file keeps its permission bits; a new one gets the usual ones for the umask.
    const fs::path kept = dir_ / "kept.json";
    std::ofstream(kept) << "old";
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(write(kept), std::nullopt);
    EXPECT_EQ(slurp(kept), text);
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t saved_mask = umask(027);
    const fs::path fresh = dir_ / "fresh.json";
    EXPECT_EQ(write(fresh), std::nullopt);
    umask(saved_mask);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link (here relative, through a second link) is written through, as opening it would.
    fs::create_directory(dir_ / "real");
    std::ofstream(dir_ / "real" / "data.json") << "old";
    fs::create_symlink("real/data.json", dir_ / "hop.json");
    fs::create_symlink("hop.json", dir_ / "link.json");
    EXPECT_EQ(write(dir_ / "link.json"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "hop.json"));
    EXPECT_EQ(slurp(dir_ / "real" / "data.json"), text);
    // A link to a file not made yet makes that file.
    fs::create_symlink("real/later.json", dir_ / "later-link.json");
    EXPECT_EQ(write(dir_ / "later-link.json"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir_ / "later-link.json"));
    EXPECT_EQ(slurp(dir_ / "real" / "later.json"), text);
    EXPECT_EQ(names_in(dir_ / "real"), (std::set<std::string>{"data.json", "later.json"}));

    // Something that is not a plain file is written to in place, never replaced.
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = slurp(fifo); });
    EXPECT_EQ(write(fifo), std::nullopt);
    reader.join();
    EXPECT_EQ(received, text);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

    // A folder cannot be written; nothing is left beside it.
    fs::create_directory(dir_ / "folder.json");
    const auto before = names_in(dir_);
    auto error = write(dir_ / "folder.json");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "failed to open " + (dir_ / "folder.json").string() + ": Is a directory");
    EXPECT_EQ(names_in(dir_), before);
}

}  // namespace
}  // namespace veltrim::platform

namespace veltrim::platform {
namespace {

TEST(AppRequests, GetServesHeadAnswersHeadersAloneOtherMethodsAre405) {
    const AssetTable table = embedded_asset_table();
    struct Case {
        const char* method;
        const char* path;
        int status;
        bool with_body;
        const char* key;
    };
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
