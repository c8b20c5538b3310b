// The shell's window when its web process ends as a crash or the kernel's memory killer ends it,
// and its Tab cycle, with real key presses under Xvfb.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace veltrim::testing {
namespace {

// The shell's own web processes (its children), found through /proc.
std::vector<pid_t> web_processes_of(pid_t shell) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const std::string stat = read_file(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the command's name: the state, then the parent's pid.
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != shell) continue;
        const std::string command = read_file(entry.path() / "cmdline");
        const std::string program = command.substr(0, command.find('\0'));
        if (fs::path(program).filename() == "WebKitWebProcess") found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// Ends the shell's web process as the kernel would, without a word: true once one was killed.
bool kill_web_process(pid_t shell) {
    const auto processes = web_processes_of(shell);
    for (pid_t p : processes) kill(p, SIGKILL);
    return !processes.empty();
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A zone in which it is about noon now, so that the day's countdown runs whenever the test does
// (a zone name the web view's ICU knows; Etc/GMT-10 is ten hours east of UTC).
std::string noon_zone() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const int east = 12 - utc.tm_hour;
    if (east == 0) return "Etc/GMT";
    return std::string("Etc/GMT") + (east > 0 ? "-" : "+") + std::to_string(std::abs(east));
}

// Stores a pay over the whole day and a record of the test's own before the web process goes.
constexpr const char* kStoreRecords = R"JS(
  for (let i = 0; i < 200 && document.querySelectorAll('.tab-item').length !== 5; i++)
    await new Promise((r) => setTimeout(r, 50));
  localStorage.setItem('salary_params', JSON.stringify({ monthlySalary: 9000, workStart: '00:00', workEnd: '23:59', hasLunch: false }));
  localStorage.setItem('veltrim_kept', '保存 ' + 42);
  await new Promise((r) => setTimeout(r, 1000));  // the storage has taken the writes
  return { stored: true };
)JS";

// What the page loaded after an end shows: the home screen with its tab bar, the countdown to the
// end of the day twice, 2.5 s apart, and what is stored.
constexpr const char* kReadHomeScreen = R"JS(
  for (let i = 0; i < 200 && document.querySelectorAll('.tab-item').length !== 5; i++)
    await new Promise((r) => setTimeout(r, 50));
  const countdown = () => document.querySelector('.countdown-odometer .sr-text')?.textContent ?? null;
  await new Promise((r) => setTimeout(r, 1500));
  const first = countdown();
  await new Promise((r) => setTimeout(r, 2500));
  return { tabs: document.querySelectorAll('.tab-item').length,
           label: document.querySelector('.countdown-label')?.textContent ?? null,
           first, second: countdown(),
           kept: localStorage.getItem('veltrim_kept') };
)JS";

ShellOptions recovering_shell(const TempDir& home, bool store_first) {
    ShellOptions options;
    options.home = home.path();
    if (store_first) options.script = kStoreRecords;
    const fs::path later = home.path() / "later.js";
    std::ofstream(later, std::ios::binary) << kReadHomeScreen;
    options.env["VELTRIM_TEST_LATER_SCRIPT"] = later.string();
    options.env["TZ"] = noon_zone();
    return options;
}

void expect_home_screen(const json::Value& later) {
    EXPECT_TRUE(at(later, "error").is_null()) << json::write(later);
    const json::Value& r = at(later, "result");
    EXPECT_EQ(json::write(at(r, "tabs")), "5") << json::write(later);
    EXPECT_EQ(text_at(r, "label"), "距离下班还有") << json::write(later);
    EXPECT_TRUE(at(r, "first").is_string()) << json::write(later);
    EXPECT_NE(json::write(at(r, "first")), json::write(at(r, "second"))) << "the clock stands still: " << json::write(later);
}

// The web process killed: the window loads the start page again on its own, the home screen is
// drawn and its clock runs with the pay stored before, and the stored record reads back.
TEST(ShellWebProcess, AKilledWebProcessBringsTheHomeScreenBackWithItsRecords) {
    TempDir home;
    Shell shell(recovering_shell(home, true));
    auto script = shell.wait_event("script");
    ASSERT_TRUE(script) << shell.stderr_text();
    ASSERT_EQ(json::write(at(*script, "result")), R"({"stored":true})") << json::write(*script);
    ASSERT_TRUE(kill_web_process(shell.pid())) << "no web process of the shell found";

    auto loads = wait_events(shell, "loaded", 2, 15s);
    ASSERT_TRUE(loads) << "the page was not loaded again: " << shell.stderr_text();
    EXPECT_EQ(text_at((*loads)[1], "uri"), "veltrim://localhost/index.html");
    EXPECT_EQ(text_at((*loads)[1], "title"), "岚栖时钟");
    auto later = shell.wait_event("later-script");
    ASSERT_TRUE(later) << shell.stderr_text();
    expect_home_screen(*later);
    EXPECT_EQ(text_at(at(*later, "result"), "kept"), "保存 42") << json::write(*later);

    auto window = find_window(shell.pid());
    ASSERT_TRUE(window);
    EXPECT_GT(distinct_colours(window->id), 20u) << "the window shows no page";
    const std::string err = shell.stderr_text();
    EXPECT_EQ(count_of(err, "veltrim: the web process crashed; reloading the page\n"), 1u) << err;
    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0);
}

// Three ends within a minute: the window stops reloading and shows its notice instead; the
// notice's button, clicked, loads the page again.
TEST(ShellWebProcess, AfterThreeEndsWithinAMinuteANoticeOffersTheReload) {
    ASSERT_TRUE(installed("xdotool")) << "xdotool is missing: run tools/setup.sh";
    TempDir home;
    Shell shell(recovering_shell(home, false));
    ASSERT_TRUE(shell.wait_event("loaded")) << shell.stderr_text();
    for (size_t end = 1; end <= 2; ++end) {
        ASSERT_TRUE(kill_web_process(shell.pid())) << "no web process before end " << end;
        ASSERT_TRUE(wait_events(shell, "later-script", end, 30s)) << "not reloaded after end " << end << ": " << shell.stderr_text();
    }
    ASSERT_TRUE(kill_web_process(shell.pid())) << "no web process before the third end";
    auto notice = shell.wait_event("recovery-notice", 10s);
    ASSERT_TRUE(notice) << "no notice after the third end: " << shell.stderr_text();
    EXPECT_EQ(json::write(at(*notice, "texts")),
              R"(["页面意外停止运行","页面在一分钟内多次意外停止，已不再自动重新加载。本机保存的数据不受影响。"])");
    EXPECT_EQ(text_at(*notice, "button"), "重新加载");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(events_of(shell.events(), "loaded").size(), 3u) << "reloaded after the third end";
    const std::string err = shell.stderr_text();
    EXPECT_EQ(count_of(err, "veltrim: the web process crashed; reloading the page\n"), 2u) << err;
    EXPECT_EQ(count_of(err, "veltrim: the web process crashed; it ended 3 times within a minute; not reloading\n"), 1u) << err;

    // The button where the notice has laid it out, clicked as a user does.
    auto laid_out = events_of(shell.events(), "recovery-notice").back();
    EXPECT_EQ(json::write(at(laid_out, "focused")), "true") << json::write(laid_out);
    auto window = find_window(shell.pid());
    ASSERT_TRUE(window);
    const int x = window->x + static_cast<int>(number_at(laid_out, "x"));
    const int y = window->y + static_cast<int>(number_at(laid_out, "y"));
    run_command({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click", "1"});
    auto loads = wait_events(shell, "later-script", 3, 30s);
    ASSERT_TRUE(loads) << "the notice's button did not load the page: " << shell.stderr_text();
    expect_home_screen(loads->back());
    EXPECT_EQ(text_at(events_of(shell.events(), "loaded").back(), "uri"), "veltrim://localhost/index.html");

    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0);
}

// The web process ends each time with the export's save dialog open: the dialog belonged to the
// dead document and goes with it, whether the page is loaded again or the notice stands in its
// place, and no page after hears anything of an export it never started.
TEST(ShellWebProcess, ASaveDialogOfAnEndedPageClosesWithItAndNoPageAfterHearsOfIt) {
    ASSERT_TRUE(installed("openbox")) << "openbox is missing: run tools/setup.sh";
    TempDir home;
    auto openbox = start_openbox(home.path());
    ASSERT_TRUE(openbox) << "openbox did not start";

    const std::string export_script = click_export_script() + "return { clicked: true };";
    ShellOptions options;
    options.home = home.path();
    options.save_answer = "dialog";
    options.script = export_script;
    const fs::path later = home.path() / "later.js";
    std::ofstream(later, std::ios::binary) << export_script;
    options.env["VELTRIM_TEST_LATER_SCRIPT"] = later.string();
    Shell shell(options);
    for (size_t end = 1; end <= 3; ++end) {
        SCOPED_TRACE("end " + std::to_string(end));
        auto script = end == 1 ? shell.wait_event("script", 40s) : wait_events(shell, "later-script", end - 1, 40s).value_or(
                                                                        std::vector<json::Value>{json::Value()}).back();
        ASSERT_TRUE(script) << shell.stderr_text();
        ASSERT_EQ(json::write(at(*script, "result")), R"({"clicked":true})") << json::write(*script);
        ASSERT_TRUE(wait_events(shell, "save-dialog", end, 40s)) << shell.stderr_text();
        ASSERT_TRUE(find_window(shell.pid(), 20s, "导出账号与本机数据")) << "the save dialog was not shown";
        ASSERT_TRUE(kill_web_process(shell.pid()));
        // Closed, it answers (the next page opens a dialog of its own).
        ASSERT_TRUE(wait_events(shell, "save-answer", end, 10s)) << "the save dialog was not closed";
    }
    ASSERT_TRUE(shell.wait_event("recovery-notice", 10s)) << shell.stderr_text();
    EXPECT_FALSE(find_window(shell.pid(), 2s, "导出账号与本机数据")) << "the ended page's save dialog stayed open";
    for (const auto& answer : events_of(shell.events(), "save-answer"))
        EXPECT_TRUE(at(answer, "path").is_null()) << json::write(answer);
    std::this_thread::sleep_for(2s);  // long enough for an answer to have reached a page and its alert to have shown
    EXPECT_TRUE(events_of(shell.events(), "dialog").empty()) << json::write(events_of(shell.events(), "dialog"));

    auto window = find_window(shell.pid(), 5s, "岚栖时钟");
    ASSERT_TRUE(window);
    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0);
}

// Tab from the page's start through every control of the home screen and past the last one,
// then Shift+Tab from the first: each press stops on a control that shows its ring. The page
// reports where the focus came to rest after each press (through an alert the probe reports).
TEST(ShellKeyboard, TabCyclesThroughTheHomeScreensControlsWithoutADeadStop) {
    ASSERT_TRUE(installed("openbox") && installed("xdotool")) << "openbox and xdotool are missing: run tools/setup.sh";
    TempDir home;
    auto openbox = start_openbox(home.path());
    ASSERT_TRUE(openbox) << "openbox did not start";

    ShellOptions options;
    options.home = home.path();
    options.script = R"JS(
      const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
      for (let i = 0; i < 200 && document.querySelectorAll('.tab-item').length !== 5; i++) await sleep(50);
      await sleep(1500);  // the cards have risen
      const controls = [...document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')]
        .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0 && !e.closest('[inert]'));
      const describe = (e) => ({ index: controls.indexOf(e), tag: e.tagName.toLowerCase(),
        name: (e.getAttribute('aria-label') || e.textContent || '').trim().slice(0, 20),
        ring: e !== document.body && e.matches(':focus-visible') });
      let presses = 0, last = 0;
      // Shift+Tab comes as key "Unidentified" in WebKitGTK; its code is Tab all the same.
      addEventListener('keydown', (e) => { if (e.code === 'Tab') { presses++; last = performance.now(); } }, true);
      const total = controls.length + 2;  // once round and on to the first again, then back to the last
      const stops = [];
      alert('tab-walk ready ' + controls.length);
      for (let i = 0; i < total; i++) {
        const before = presses;
        for (let w = 0; w < 400 && presses === before; w++) await sleep(25);
        while (performance.now() - last < 500) await sleep(25);  // the press and whatever it set off have settled
        stops.push(describe(document.activeElement));
        alert('tab-walk stop ' + stops.length);
      }
      return { controls: controls.map(describe), stops };
    )JS";
    Shell shell(options);
    auto ready = shell.wait_event("dialog", 40s);
    ASSERT_TRUE(ready) << shell.stderr_text();
    const std::string message = text_at(*ready, "message");
    ASSERT_EQ(message.rfind("tab-walk ready ", 0), 0u) << message;
    const size_t controls = std::stoul(message.substr(std::string("tab-walk ready ").size()));
    ASSERT_GT(controls, 3u) << "the home screen shows too few controls";

    auto window = find_window(shell.pid());
    ASSERT_TRUE(window);
    run_command({"xdotool", "windowactivate", "--sync", std::to_string(window->id)});
    for (size_t press = 1; press <= controls + 2; ++press) {
        if (press <= controls + 1) run_command({"xdotool", "key", "--clearmodifiers", "Tab"});
        else run_command({"xdotool", "key", "--clearmodifiers", "shift+Tab"});
        ASSERT_TRUE(wait_events(shell, "dialog", press + 1, 10s)) << "no stop reported after press " << press;
    }
    auto walk = shell.wait_event("script", 10s);
    ASSERT_TRUE(walk) << shell.stderr_text();
    const json::Value& stops = at(at(*walk, "result"), "stops");
    ASSERT_TRUE(stops.is_array() && stops.size() == controls + 2) << json::write(*walk);
    for (size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE("press " + std::to_string(i + 1) + ": " + json::write(stops[i]));
        const int expected = i < controls ? static_cast<int>(i) : i == controls ? 0 : static_cast<int>(controls) - 1;
        EXPECT_EQ(number_at(stops[i], "index"), expected) << json::write(at(at(*walk, "result"), "controls"));
        EXPECT_EQ(json::write(at(stops[i], "ring")), "true");
    }
    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0);
}

}  // namespace
}  // namespace veltrim::testing
