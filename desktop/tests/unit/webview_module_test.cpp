// Finding the web-view module from the executable's path, and what loading reports when the
// module, or the library it needs, is not there.
#include "core/webview_module.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_files.hpp"

namespace veltrim {
namespace {

namespace fs = std::filesystem;

TEST(WebViewModule, CandidatesAreTheExecutablesFolderThenThePrivateLibraryFolderBesideIt) {
    struct Case {
        const char* executable;
        const char* installed_dir;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {"/work/build/desktop/veltrim", "../lib/veltrim",
         {"/work/build/desktop/veltrim-webview.so", "/work/build/lib/veltrim/veltrim-webview.so"}},
        {"/usr/bin/veltrim", "../lib/x86_64-linux-gnu/veltrim",
         {"/usr/bin/veltrim-webview.so", "/usr/lib/x86_64-linux-gnu/veltrim/veltrim-webview.so"}},
        // an install below DESTDIR finds its own module, not the system's
        {"/tmp/stage/usr/local/bin/veltrim", "../lib/veltrim",
         {"/tmp/stage/usr/local/bin/veltrim-webview.so", "/tmp/stage/usr/local/lib/veltrim/veltrim-webview.so"}},
        // a prefix whose library folder is the binary folder: one place only
        {"/opt/veltrim/veltrim", ".", {"/opt/veltrim/veltrim-webview.so"}},
        // its own path unknown or relative: no place that the working folder or the loader's
        // search path could supply
        {"", "../lib/veltrim", {}},
        {"build/desktop/veltrim", "../lib/veltrim", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webview_module_candidates(c.executable, c.installed_dir), c.expected) << c.executable;
}

TEST(WebViewModule, LoadsTheFirstCandidateThatExistsAndTakesItsBackend) {
    const fs::path dir = test_files::make_temp_folder("veltrim-module");
    ASSERT_FALSE(dir.empty());
    const auto loaded = load_webview_module({dir / "missing.so", VELTRIM_WEBVIEW_MODULE});
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_NE(*loaded, nullptr);
    fs::remove_all(dir);
}

TEST(WebViewModule, ReportsWhyNoBackendCouldBeLoaded) {
    const fs::path dir = test_files::make_temp_folder("veltrim-module");
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir / "empty.so").close();
    struct Case {
        const char* name;
        std::vector<fs::path> candidates;
        ErrorKind kind;  // NotFound: what the missing-runtime dialog is for
        std::string says;
    };
    const Case cases[] = {
        {"no candidate exists: the first is named", {dir / "a.so", dir / "b.so"}, ErrorKind::NotFound, (dir / "a.so").string()},
        {"a file that is no library", {dir / "empty.so"}, ErrorKind::NotFound, "file too short"},
        {"a library without the entry point", {VELTRIM_ENTRYLESS_MODULE}, ErrorKind::Setup, "is not the shell's web-view module"},
        {"a module of another build", {VELTRIM_FOREIGN_MODULE}, ErrorKind::Setup, "belongs to another build of the shell"},
        {"nowhere to look", {}, ErrorKind::Setup, "no place to look"},
    };
    for (const auto& c : cases) {
        const auto loaded = load_webview_module(c.candidates);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().kind, c.kind) << c.name;
        EXPECT_NE(loaded.error().message.find(c.says), std::string::npos) << c.name << ": " << loaded.error().message;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace veltrim
