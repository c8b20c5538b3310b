// The program as a Linux user gets it: the release build installed into a scratch DESTDIR (the
// files, the desktop entry, the AppStream metadata, the icons, the manual page, the installed
// binary in a real window), and the Debian package built from the same install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/compositing.hpp"
#include "core/startup.hpp"
#include "harness.hpp"

namespace veltrim::testing {
namespace {

const json::Value& app_json() {
    static const json::Value value = parse_or_fail(read_file(VELTRIM_APP_JSON));
    return value;
}

// A command's one line of output, without its line end.
std::string first_line(const std::vector<std::string>& args) {
    const std::string out = run_capture(args).output;
    return out.substr(0, out.find('\n'));
}

std::string app_version() { return app_json()["version"].get<std::string>(); }

// A setting of the release build's CMake cache.
std::string cache_value(const fs::path& build, const std::string& name) {
    std::istringstream lines(read_file(build / "CMakeCache.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        const auto eq = line.find('=');
        if (colon != std::string::npos && eq != std::string::npos && line.substr(0, colon) == name) return line.substr(eq + 1);
    }
    return {};
}

// What an install of a build with this prefix and library folder puts down, below the prefix.
std::set<std::string> expected_files(const std::string& libdir) {
    std::set<std::string> files = {
        "bin/veltrim",
        libdir + "/veltrim/veltrim-webview.so",
        "share/applications/com.veltrim.app.desktop",
        "share/metainfo/com.veltrim.app.metainfo.xml",
        "share/icons/hicolor/scalable/apps/com.veltrim.app.svg",
        "share/man/man1/veltrim.1",
    };
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "128x128@2", "256x256"})
        files.insert(std::string("share/icons/hicolor/") + size + "/apps/com.veltrim.app.png");
    return files;
}

std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// The value of a key in the desktop entry's main group.
std::string entry_value(const std::string& entry, const std::string& key) {
    for (const auto& line : lines_of(entry))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<" + key + " missing>";
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& file) {
    const std::string data = read_file(file);
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || data.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        std::uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// The release build installed once into a scratch folder for the whole suite.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        build_ = VELTRIM_RELEASE_BUILD_DIR;
        if (build_.empty() || !fs::exists(build_ / "CMakeCache.txt")) return;
        stage_ = std::make_unique<TempDir>();
        prefix_ = cache_value(build_, "CMAKE_INSTALL_PREFIX");
        libdir_ = cache_value(build_, "CMAKE_INSTALL_LIBDIR");
        install_ = run_capture({"cmake", "--install", build_.string(), "--strip"}, {{"DESTDIR", stage_->path().string()}});
        root_ = stage_->path() / fs::path(prefix_).relative_path();
    }
    static void TearDownTestSuite() { stage_.reset(); }
    void SetUp() override {
        if (!stage_) GTEST_SKIP() << "no release build given (VELTRIM_RELEASE_BUILD_DIR): make test-desktop gives one";
        ASSERT_EQ(install_.code, 0) << install_.output;
    }

    static inline fs::path build_;
    static inline std::unique_ptr<TempDir> stage_;
    static inline std::string prefix_, libdir_;
    static inline CommandOutput install_;
    static inline fs::path root_;
};

TEST_F(Installed, PutsDownTheProgramItsModuleEntryMetadataIconsAndManualPageAndNothingElse) {
    EXPECT_EQ(files_below(stage_->path()), [&] {
        std::set<std::string> out;
        for (const auto& f : expected_files(libdir_)) out.insert((fs::path(prefix_).relative_path() / f).string());
        return out;
    }());
    EXPECT_EQ(fs::status(root_ / "bin/veltrim").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // stripped: no symbol table left
    EXPECT_EQ(run_capture({"sh", "-c", "readelf -S '" + (root_ / "bin/veltrim").string() + "' | grep -c '\\.symtab'"}).output,
              "0\n");
}

TEST_F(Installed, TheDesktopEntryPassesItsValidatorAndNamesTheRunningWindow) {
    const fs::path entry = root_ / "share/applications/com.veltrim.app.desktop";
    const CommandOutput validated = run_capture({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.code, 0) << validated.output;
    EXPECT_EQ(validated.output, "") << "desktop-file-validate has remarks";
    const std::string text = read_file(entry);
    EXPECT_EQ(lines_of(text).front(), "[Desktop Entry]");
    EXPECT_EQ(entry_value(text, "Type"), "Application");
    EXPECT_EQ(entry_value(text, "Name"), "岚栖时钟");
    EXPECT_EQ(entry_value(text, "Comment"), app_json()["package"]["description"].get<std::string>());
    EXPECT_EQ(entry_value(text, "Exec"), "veltrim");
    EXPECT_EQ(entry_value(text, "Icon"), "com.veltrim.app");
    EXPECT_EQ(entry_value(text, "StartupWMClass"), "com.veltrim.app");
    EXPECT_EQ(entry_value(text, "Categories"), "Office;Finance;");
}

TEST_F(Installed, TheMetadataPassesAppStreamsValidatorAndCarriesTheRelease) {
    const fs::path metainfo = root_ / "share/metainfo/com.veltrim.app.metainfo.xml";
    const CommandOutput validated = run_capture({"appstreamcli", "validate", "--no-net", "--no-color", metainfo.string()});
    EXPECT_EQ(validated.code, 0) << validated.output;
    // Remarks that stay, each for its reason: Chinese has no capital letters to begin the summary
    // and the description with.
    const std::set<std::string> accepted = {"summary-first-word-not-capitalized", "description-first-word-not-capitalized"};
    const std::regex remark(R"(^([EWIP]): com\.veltrim\.app:\d*:? ?([a-z0-9-]+))");
    for (const auto& line : lines_of(validated.output)) {
        std::smatch m;
        if (!std::regex_search(line, m, remark)) continue;
        EXPECT_TRUE(accepted.count(m[2].str())) << "a remark nobody accepted: " << line;
    }
    const std::string text = read_file(metainfo);
    for (const std::string& part :
         {std::string("<id>com.veltrim.app</id>"), std::string("<name>岚栖时钟</name>"),
          std::string("<launchable type=\"desktop-id\">com.veltrim.app.desktop</launchable>"),
          std::string("<content_rating type=\"oars-1.1\"/>"), std::string("<metadata_license>CC0-1.0</metadata_license>"),
          std::string("<project_license>"), "<release version=\"" + app_version() + "\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    // The release is the newest entry of the package's changelog, with its date.
    const std::string changelog = VELTRIM_PACKAGING_DIR "/changelog";
    EXPECT_EQ(run_capture({"dpkg-parsechangelog", "-l", changelog, "-S", "Version"}).output, app_version() + "\n");
    const std::string date = run_capture({"sh", "-c", "date -u -d \"$(dpkg-parsechangelog -l '" + changelog +
                                                          "' -S Date)\" +%Y-%m-%d"}).output;
    EXPECT_NE(text.find("<release version=\"" + app_version() + "\" date=\"" + date.substr(0, 10) + "\""), std::string::npos)
        << "changelog date " << date;
}

TEST_F(Installed, EveryIconIsTheSizeItsFolderSays) {
    const fs::path hicolor = root_ / "share/icons/hicolor";
    int checked = 0;
    for (const auto& e : fs::recursive_directory_iterator(hicolor)) {
        if (e.is_directory()) continue;
        const std::string folder = fs::relative(e.path(), hicolor).begin()->string();
        if (folder == "scalable") {
            EXPECT_EQ(e.path().extension(), ".svg");
            const std::string svg = read_file(e.path());
            EXPECT_NE(svg.find("<svg"), std::string::npos);
            EXPECT_NE(svg.find("viewBox="), std::string::npos) << "a scalable icon needs its view box";
            ++checked;
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(folder, m, std::regex(R"((\d+)x(\d+)(@2)?)"))) << folder;
        const std::uint32_t scale = m[3].matched ? 2 : 1;
        const auto [w, h] = png_size(e.path());
        EXPECT_EQ(w, std::stoul(m[1]) * scale) << e.path();
        EXPECT_EQ(h, std::stoul(m[2]) * scale) << e.path();
        ++checked;
    }
    EXPECT_EQ(checked, 9);
}

// The manual page reads without a remark from groff (as it stands, and through man as lintian
// runs it) and tells what the program really reads, writes and returns.
TEST_F(Installed, TheManualPageFormatsCleanlyAndNamesWhatTheProgramUses) {
    const std::string page = (root_ / "share/man/man1/veltrim.1").string();
    for (const std::string& formatter : {std::string("groff -man -Tutf8 -ww"), std::string("man --warnings -E UTF-8 -l -Tutf8 -Z")}) {
        const CommandOutput remarks = run_capture({"sh", "-c", formatter + " \"$1\" >/dev/null", "sh", page});
        EXPECT_EQ(remarks.code, 0) << formatter;
        EXPECT_EQ(remarks.output, "") << formatter;
    }
    // Wide enough that no paragraph is broken or hyphenated.
    const CommandOutput shown = run_capture({"man", "-E", "UTF-8", "-l", page}, {{"MANWIDTH", "1000"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_EQ(shown.code, 0) << shown.output;
    const std::string id = app_json()["identifier"].get<std::string>();
    for (const std::string& part : {std::string("veltrim - desktop salary clock"), app_json()["app"]["windows"][0]["title"].get<std::string>(),
                                    "veltrim " + app_version(), std::string(kCompositingVariable), "$XDG_DATA_HOME/" + id,
                                    "~/.local/share/" + id, "$XDG_CACHE_HOME/" + id})
        EXPECT_NE(shown.output.find(part), std::string::npos) << part << " in\n" << shown.output;
    // The exit statuses, each a tag of its own.
    std::set<std::string> statuses;
    for (const auto& line : lines_of(shown.output)) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\s+(\d+)\s{2,}\S.*)"))) statuses.insert(m[1]);
    }
    EXPECT_EQ(statuses, (std::set<std::string>{"0", std::to_string(START_FAILURE_EXIT_CODE)})) << shown.output;
}

TEST_F(Installed, TheInstalledBinaryOpensTheHomeScreenUnderItsDesktopIdentity) {
    ASSERT_TRUE(installed("openbox")) << "openbox is missing: run tools/setup.sh";
    TempDir home;
    Helper openbox(home.path() / "openbox.txt", {"openbox", "--sm-disable"});
    for (int i = 0; i < 400 && !window_manager_running(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(window_manager_running()) << "openbox did not start";

    ShellOptions options;
    options.program = root_ / "bin/veltrim";
    options.home = home.path();
    Shell shell(options);
    auto window = find_window(shell.pid(), 30s, "岚栖时钟");
    ASSERT_TRUE(window) << shell.stderr_text();
    EXPECT_EQ(window->wm_class, "com.veltrim.app") << "docks group the window under the entry's StartupWMClass";
    EXPECT_TRUE(window->has_icon);
    // The home screen draws: its text, figures and worker picture make a page of many colours,
    // where an empty or failed page shows one or two.
    std::size_t colours = 0;
    for (int i = 0; i < 100 && colours < 200; ++i) {
        colours = distinct_colours(window->id);
        if (colours < 200) std::this_thread::sleep_for(200ms);
    }
    EXPECT_GE(colours, 200u) << shell.stderr_text();
    EXPECT_TRUE(fs::exists(home.path() / "data" / "com.veltrim.app"));
    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0) << shell.stderr_text();
}

// The package built by `make package` from a build for /usr.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        deb_ = VELTRIM_PACKAGE_FILE;
        if (deb_.empty()) GTEST_SKIP() << "no package given (VELTRIM_PACKAGE_FILE): make test-desktop builds one";
        ASSERT_TRUE(fs::exists(deb_)) << deb_ << " is missing: make package builds it";
    }
    fs::path deb_;
};

std::string control_field(const std::string& info, const std::string& field) {
    for (const auto& line : lines_of(info)) {
        const std::string key = " " + field + ": ";
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    return {};
}

// A relationship field: its relations, each as the names of its alternatives (without versions or
// architectures).
std::vector<std::vector<std::string>> relations_of(const std::string& field) {
    std::vector<std::vector<std::string>> out;
    std::istringstream relations(field);
    std::string relation;
    while (std::getline(relations, relation, ',')) {
        std::vector<std::string>& names = out.emplace_back();
        std::istringstream alternatives(relation);
        std::string alternative;
        while (std::getline(alternatives, alternative, '|')) {
            std::istringstream words(alternative);
            std::string name;
            words >> name;
            names.push_back(name.substr(0, name.find(':')));
        }
    }
    return out;
}

TEST_F(Package, NamesItsDependenciesAsTheBinariesNeedThemAndACjkFont) {
    EXPECT_EQ(deb_.filename().string(),
              "veltrim_" + app_version() + "_" + first_line({"dpkg", "--print-architecture"}) + ".deb");
    const CommandOutput info = run_capture({"dpkg-deb", "--info", deb_.string()});
    ASSERT_EQ(info.code, 0) << info.output;
    EXPECT_EQ(control_field(info.output, "Package"), "veltrim");
    EXPECT_EQ(control_field(info.output, "Version"), app_version());
    const std::string depends = control_field(info.output, "Depends");
    for (const char* library : {"libwebkit2gtk-4.1-0 (>= ", "libgtk-3-0 (>= ", "libc6 (>= ", "libbrotli1"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // Every text is Simplified Chinese: one relation asks for a font with its glyphs, any of the
    // CJK fonts Debian ships, Noto CJK first.
    const std::vector<std::vector<std::string>> relations = relations_of(depends);
    EXPECT_EQ(std::count(relations.begin(), relations.end(),
                         std::vector<std::string>{"fonts-noto-cjk", "fonts-wqy-microhei", "fonts-wqy-zenhei"}),
              1)
        << depends;
    // No maintainer scripts: dpkg's triggers refresh the icon cache and the desktop database.
    for (const char* script : {"postinst", "postrm", "preinst", "prerm"})
        EXPECT_EQ(info.output.find(std::string(" ") + script + " "), std::string::npos) << script;
}

TEST_F(Package, HoldsTheInstallForUsrAndItsDocumentation) {
    const CommandOutput contents = run_capture({"dpkg-deb", "--contents", deb_.string()});
    ASSERT_EQ(contents.code, 0) << contents.output;
    std::set<std::string> files;
    for (const auto& line : lines_of(contents.output)) {
        if (line[0] == 'd') continue;
        const auto at = line.find("./");
        ASSERT_NE(at, std::string::npos) << line;
        files.insert(line.substr(at + 2));
        EXPECT_NE(line.find("root/root"), std::string::npos) << line;
    }
    std::set<std::string> expected;
    for (const auto& f : expected_files("lib/" + first_line({"dpkg-architecture", "-qDEB_HOST_MULTIARCH"})))
        expected.insert("usr/" + f);
    // Debian keeps manual pages compressed.
    ASSERT_EQ(expected.erase("usr/share/man/man1/veltrim.1"), 1u);
    expected.insert("usr/share/man/man1/veltrim.1.gz");
    // Debian's own two files beside the install: the copyright and the changelog.
    expected.insert("usr/share/doc/veltrim/copyright");
    expected.insert("usr/share/doc/veltrim/changelog.gz");
    EXPECT_EQ(files, expected);
}

TEST_F(Package, LintianFindsNoErrorsOrWarnings) {
    const CommandOutput lint = run_capture({"lintian", "--no-tag-display-limit", deb_.string()});
    const std::regex tag(R"(^[EW]: veltrim)");
    for (const auto& line : lines_of(lint.output)) EXPECT_FALSE(std::regex_search(line, tag)) << line;
    EXPECT_NE(lint.code, 2) << lint.output;  // 2: lintian itself failed
}

// dpkg installs the package into a throw-away root whose package database is the machine's, so
// its dependencies are checked for real, and removes every file it put there again.
TEST_F(Package, InstallsAndRemovesCleanlyInAThrowAwayRoot) {
    TempDir root;
    const fs::path db = root.path() / "var/lib/dpkg";
    fs::create_directories(db / "info");
    fs::create_directories(db / "updates");
    fs::copy_file("/var/lib/dpkg/status", db / "status");
    std::ofstream(db / "available").close();
    const std::vector<std::string> dpkg = {"dpkg", "--root=" + root.path().string(), "--force-not-root", "--force-script-chrootless"};
    auto with = [&](std::vector<std::string> args) {
        std::vector<std::string> all = dpkg;
        all.insert(all.end(), args.begin(), args.end());
        return run_capture(all);
    };
    const CommandOutput install = with({"-i", deb_.string()});
    ASSERT_EQ(install.code, 0) << install.output;
    EXPECT_NE(with({"-s", "veltrim"}).output.find("Status: install ok installed"), std::string::npos);
    EXPECT_TRUE(fs::exists(root.path() / "usr/bin/veltrim"));
    EXPECT_TRUE(fs::exists(root.path() / "usr/share/applications/com.veltrim.app.desktop"));
    const CommandOutput remove = with({"--purge", "veltrim"});
    ASSERT_EQ(remove.code, 0) << remove.output;
    EXPECT_FALSE(fs::exists(root.path() / "usr/bin/veltrim"));
    EXPECT_FALSE(fs::exists(root.path() / "usr/lib"));  // the private library folder went too
}

}  // namespace
}  // namespace veltrim::testing
