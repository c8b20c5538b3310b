#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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



ino_t inode_of(const fs::path& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file the user may write, in a folder the user may add files to, and in one the user may
// not: the first is replaced whole by a new file, the second written over in place, as the
// write command creates or truncates its file.
TEST_F(TempFolder, AWritableFileInAFolderThatTakesNoNewFilesIsWrittenInPlace) {
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string text = "{\n  \"schemaVersion\": 1\n}";
    auto write_as_other_user = [&](const fs::path& path) {
        return test_files::in_child(true, [] { return true; }, [&] {
            auto outcome = write_file(FileWrite{path.string(), path.string()},
                                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            return failure(outcome).value_or("written");
        });
    };
    const auto everyone_writes = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    for (const char* name : {"open", "locked"}) {
        fs::create_directory(dir_ / name);
        std::ofstream(dir_ / name / "Veltrim-data.json") << "the previous export, longer than the new one..........";
        fs::permissions(dir_ / name / "Veltrim-data.json", everyone_writes);
    }
    fs::permissions(dir_ / "open", fs::perms::all);
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    const fs::path replaced = dir_ / "open" / "Veltrim-data.json";
    const ino_t before_replaced = inode_of(replaced);
    auto answer = write_as_other_user(replaced);
    ASSERT_TRUE(answer) << "no child process could be run as another user";
    EXPECT_EQ(*answer, "written");
    EXPECT_EQ(slurp(replaced), text);
    EXPECT_NE(inode_of(replaced), before_replaced) << "the default write replaces the file with a complete new one";

    const fs::path in_place = dir_ / "locked" / "Veltrim-data.json";
    const ino_t before_in_place = inode_of(in_place);
    answer = write_as_other_user(in_place);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "written");
    EXPECT_EQ(slurp(in_place), text);
    EXPECT_EQ(inode_of(in_place), before_in_place);
    EXPECT_EQ(fs::status(in_place).permissions(), everyone_writes);
    EXPECT_EQ(names_in(dir_ / "locked"), std::set<std::string>{"Veltrim-data.json"});

    // A folder where everyone may add files but only a file's owner may replace it (the sticky
    // bit): another user's file that the user may write is written over in place as well.
    if (geteuid() == 0) {
        fs::create_directory(dir_ / "shared");
        fs::permissions(dir_ / "shared", fs::perms::all | fs::perms::sticky_bit);
        const fs::path theirs = dir_ / "shared" / "Veltrim-data.json";
        std::ofstream(theirs) << "the previous export, longer than the new one..........";
        fs::permissions(theirs, everyone_writes);
        const ino_t before_theirs = inode_of(theirs);
        answer = write_as_other_user(theirs);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, "written");
        EXPECT_EQ(slurp(theirs), text);
        EXPECT_EQ(inode_of(theirs), before_theirs);
        EXPECT_EQ(names_in(dir_ / "shared"), std::set<std::string>{"Veltrim-data.json"});
    }

    // A file that is not there yet cannot be made there either.
    const fs::path fresh = dir_ / "locked" / "new.json";
    answer = write_as_other_user(fresh);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "failed to open " + fresh.string() + ": Permission denied");
    EXPECT_EQ(names_in(dir_ / "locked"), std::set<std::string>{"Veltrim-data.json"});
}

// A folder on a read-only mount can still hold a file that is writable (a mount of its own): the
// file is written over in place. Needs a mount namespace of the test's own.
TEST_F(TempFolder, AWritableFileOnAReadOnlyMountIsWrittenInPlace) {
    const fs::path folder = dir_ / "mounted";
    const fs::path file = folder / "Veltrim-data.json";
    fs::create_directory(folder);
    std::ofstream(file) << "the previous export";
    const std::string text = "{\"schemaVersion\": 1}";
    auto answer = test_files::in_child(
        false,
        [&] {
            return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                   mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        },
        [&] {
            auto outcome = write_file(FileWrite{file.string(), file.string()},
                                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            std::string other = folder.string() + "/other.json";
            auto refused = write_file(FileWrite{other, other}, std::span<const std::uint8_t>());
            return failure(outcome).value_or("written") + " | " + failure(refused).value_or("written");
        });
    if (!answer) GTEST_SKIP() << "no mount namespace with a read-only bind mount may be made here";
    EXPECT_EQ(*answer, "written | failed to open " + folder.string() + "/other.json: Read-only file system");
    EXPECT_EQ(slurp(file), text);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"Veltrim-data.json"});
}

}  // namespace
}  // namespace veltrim::platform
