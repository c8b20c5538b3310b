#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "core/file_write.hpp"
#include "result_text.hpp"
#include "test_files.hpp"

namespace veltrim::platform {
namespace {

namespace fs = std::filesystem;
using test_files::make_temp_folder;
using test_files::names_in;
using test_files::slurp;

// A write command with the body that came with it, if any.
struct WriteCall {
    Invocation call;
    std::optional<Bytes> body;
};

// Both steps of a write, as the bridge takes them.
Result<void> write_text_file(const GrantedPaths& granted, const WriteCall& write) {
    Result<FileWrite> target = prepare_write(granted, write.call, write.body.has_value());
    if (!target) return target.error();
    return write_file(*target, *write.body);
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_folder("veltrim-unit");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    WriteCall write_call(const std::string& encoded_path, std::string_view body) {
        WriteCall write;
        write.call.command = "plugin:fs|write_text_file";
        write.call.headers["path"] = encoded_path;
        write.body = Bytes(body.begin(), body.end());
        return write;
    }

    fs::path dir_;
};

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
    ASSERT_TRUE(write_text_file(granted, write_call(encoded, "a longer first version of the file")));
    EXPECT_EQ(slurp(target), "a longer first version of the file");
    ASSERT_TRUE(write_text_file(granted, write_call(encoded, "{\n  \"schemaVersion\": 1\n}")));
    EXPECT_EQ(slurp(target), "{\n  \"schemaVersion\": 1\n}");
    ASSERT_TRUE(write_text_file(granted, write_call(encoded, "")));
    EXPECT_EQ(slurp(target), "");
}

TEST_F(TempFolder, WriteRefusesPathsNeverGrantedAndBadRequests) {
    const fs::path granted_path = dir_ / "granted.json";
    GrantedPaths granted;
    granted.grant(granted_path.string());
    auto message = [&](const WriteCall& call) { return failure(write_text_file(granted, call)).value_or("written"); };
    const std::string other = (dir_ / "other.json").string();
    EXPECT_EQ(message(write_call(other, "x")), "forbidden path: " + other);
    EXPECT_EQ(message(write_call("granted.json", "x")), "forbidden path: granted.json");
    EXPECT_EQ(message(write_call(granted_path.string() + "%2F..%2Fother.json", "x")), "forbidden path: " + granted_path.string() + "/../other.json");
    EXPECT_FALSE(fs::exists(other));

    WriteCall no_path = write_call(granted_path.string(), "x");
    no_path.call.headers.clear();
    EXPECT_EQ(message(no_path), "missing path header");
    EXPECT_EQ(message(write_call("%zz", "x")), "invalid path header");
    WriteCall bad_options = write_call(granted_path.string(), "x");
    bad_options.call.headers["options"] = "{not json";
    EXPECT_EQ(message(bad_options), "invalid options header");
    WriteCall no_body = write_call(granted_path.string(), "x");
    no_body.body.reset();
    EXPECT_EQ(message(no_body), "missing file contents");
    EXPECT_FALSE(fs::exists(granted_path));

    // A granted path whose folder is gone fails the call instead of reporting success.
    const fs::path gone = dir_ / "gone" / "x.json";
    granted.grant(gone.string());
    EXPECT_EQ(message(write_call(gone.string(), "x")).rfind("failed to open " + gone.string(), 0), 0u);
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
        error = failure(write_file(FileWrite{target.string(), target.string()},
                                   std::span(reinterpret_cast<const std::uint8_t*>(bigger.data()), bigger.size())));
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
        (void)write_file(FileWrite{target.string(), target.string()}, export_text);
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
        return failure(write_file(FileWrite{path.string(), path.string()},
                                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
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
