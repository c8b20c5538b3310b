#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "core/data_folder.hpp"
#include "result_text.hpp"
#include "test_files.hpp"

namespace veltrim {
namespace {

namespace fs = std::filesystem;
using test_files::make_temp_folder;
using test_files::names_in;
using test_files::slurp;

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temp_folder("veltrim-data");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    // A data folder that already holds the web view's stored values.
    fs::path with_stored_data(const fs::path& folder) {
        fs::create_directories(folder / "localstorage");
        std::ofstream(folder / "localstorage" / "store") << "stored";
        return folder;
    }
    fs::path dir_;
};

TEST_F(DataFolder, UsableFoldersAreMadeAndLeftAsTheyWere) {
    // Missing, with missing parents: made, private to the user, and empty.
    const fs::path fresh = dir_ / "home" / ".local" / "share" / "com.veltrim.app";
    EXPECT_EQ(failure(prepare_data_folder(fresh)), std::nullopt);
    ASSERT_TRUE(fs::is_directory(fresh));
    EXPECT_TRUE(fs::is_empty(fresh)) << "the probe file was left behind";
    for (const fs::path& made : {fresh, fresh.parent_path(), dir_ / "home"})
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;

    // Existing, with stored data: nothing in it changes.
    const fs::path existing = with_stored_data(dir_ / "existing" / "com.veltrim.app");
    EXPECT_EQ(failure(prepare_data_folder(existing)), std::nullopt);
    EXPECT_EQ(names_in(existing), std::set<std::string>{"localstorage"});
    EXPECT_EQ(slurp(existing / "localstorage" / "store"), "stored");

    // Reached through a symbolic link to a folder.
    fs::create_directory_symlink(existing, dir_ / "linked");
    EXPECT_EQ(failure(prepare_data_folder(dir_ / "linked")), std::nullopt);
}

// Cases that fail for every user, root included.
TEST_F(DataFolder, AFolderThatCannotBeMadeIsReportedWithItsReason) {
    std::ofstream(dir_ / "a file") << "not a folder";
    std::ofstream(dir_ / "com.veltrim.app") << "a file where the folder belongs";
    fs::create_directory(dir_ / "dangling");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling" / "com.veltrim.app");
    const std::pair<fs::path, const char*> cases[] = {
        {dir_ / "a file" / "com.veltrim.app", "Not a directory"},           // the user's data folder is a file
        {dir_ / "a file" / "share" / "com.veltrim.app", "Not a directory"}, // a parent further up is a file
        {dir_ / "com.veltrim.app", "Not a directory"},                      // a file in place of the folder
        {dir_ / "dangling" / "com.veltrim.app", "File exists"},             // a link to nothing in its place
    };
    for (const auto& [folder, reason] : cases) {
        EXPECT_EQ(failure(prepare_data_folder(folder)), "cannot use the data folder " + folder.string() + ": " + reason) << folder;
        EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    }
    EXPECT_EQ(slurp(dir_ / "com.veltrim.app"), "a file where the folder belongs");
}

// Runs the check in a child process after `arrange` (which returns false when it cannot set the
// case up); the check's answer, or none when the case could not be arranged.
std::optional<std::string> check_in_child(const fs::path& folder, const std::function<bool()>& arrange) {
    return test_files::in_child(false, arrange, [&] {
        auto answer = failure(prepare_data_folder(folder));
        return answer ? *answer : std::string("usable");
    });
}

// A read-only mount stops root as well; it needs a mount namespace of the test's own.
TEST_F(DataFolder, AFolderOnAReadOnlyMountIsReported) {
    const fs::path folder = with_stored_data(dir_ / "mounted" / "com.veltrim.app");
    auto answer = check_in_child(folder, [&] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    });
    if (!answer) GTEST_SKIP() << "no mount namespace with a read-only bind mount may be made here";
    EXPECT_EQ(*answer, "cannot use the data folder " + folder.string() + ": Read-only file system");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"localstorage"});
}

// A folder on a disk with no room left for even one byte is used: what it holds is shown, and
// the shell refuses changes until there is room.
TEST_F(DataFolder, AFolderOnAFullDiskIsUsable) {
    const fs::path disk = dir_ / "disk";
    fs::create_directory(disk);
    const fs::path folder = disk / "com.veltrim.app";
    auto answer = check_in_child(folder, [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            return false;
        fs::create_directory(folder);
        std::ofstream(folder / "store") << "stored";
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {}
        return true;
    });
    if (!answer) GTEST_SKIP() << "no mount namespace with a small tmpfs may be made here";
    EXPECT_EQ(*answer, "usable");
}

TEST_F(DataFolder, AFolderWithoutWritePermissionIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root, whom permission bits do not stop from writing";
    const fs::path folder = with_stored_data(dir_ / "locked" / "com.veltrim.app");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(failure(prepare_data_folder(folder)), "cannot use the data folder " + folder.string() + ": Permission denied");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"localstorage"});
}

}  // namespace
}  // namespace veltrim
