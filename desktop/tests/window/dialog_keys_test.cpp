// Tab and Shift+Tab inside the shell's modal dialogs, with real key presses under Xvfb: the
// focus wraps at the dialog's ends and never reaches the page behind it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace veltrim::testing {
namespace {

// Opens the sign-in dialog, then reports where the focus rests after each of the test's presses
// (through an alert the probe reports): the control's place among the dialog's controls, whether
// it lies in the dialog and shows its ring, and what the engine called the key.
constexpr const char* kSignInDialogKeys = R"JS(
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (let i = 0; i < 200 && !document.querySelector('.auth-btn'); i++) await sleep(50);
  await sleep(1500);  // the cards have risen
  document.querySelector('.auth-btn').click();
  let dialog = null;
  for (let i = 0; i < 200 && !(dialog = document.querySelector('[role="dialog"]'))?.contains(document.activeElement); i++)
    await sleep(50);
  if (!dialog) return { error: 'no dialog' };
  const controls = [...dialog.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')]
    .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0);
  const describe = (e, key) => ({ index: controls.indexOf(e), tag: e.tagName.toLowerCase(),
    name: (e.getAttribute('aria-label') || e.textContent || e.id || '').trim().slice(0, 20),
    inDialog: dialog.contains(e), ring: e !== document.body && e.matches(':focus-visible'), key });
  let presses = 0, last = 0, key = '';
  addEventListener('keydown', (e) => { if (e.code === 'Tab') { presses++; last = performance.now(); key = e.key; } }, true);
  const start = describe(document.activeElement, '');
  const stops = [];
  alert('dialog-keys ready ' + controls.length);
  for (let i = 0; i < 4; i++) {
    const before = presses;
    for (let w = 0; w < 400 && presses === before; w++) await sleep(25);
    while (performance.now() - last < 500) await sleep(25);  // the press and whatever it set off have settled
    stops.push(describe(document.activeElement, key));
    alert('dialog-keys stop ' + stops.length);
  }
  return { controls: controls.map((e) => describe(e, '')), start, stops };
)JS";

// The sign-in dialog opened from the home screen: Shift+Tab on its first control goes to its last,
// Tab on its last to its first, twice round, each stop inside the dialog and showing its ring.
TEST(ShellDialogKeys, TabAndShiftTabWrapInsideTheSignInDialog) {
    ASSERT_TRUE(installed("openbox") && installed("xdotool")) << "openbox and xdotool are missing: run tools/setup.sh";
    TempDir home;
    auto openbox = start_openbox(home.path());
    ASSERT_TRUE(openbox) << "openbox did not start";

    ShellOptions options;
    options.home = home.path();
    options.script = kSignInDialogKeys;
    Shell shell(options);
    auto ready = shell.wait_event("dialog", 40s);
    ASSERT_TRUE(ready) << shell.stderr_text() << json::write(events_of(shell.events(), "script"));
    const std::string message = text_at(*ready, "message");
    ASSERT_EQ(message.rfind("dialog-keys ready ", 0), 0u) << message;
    const size_t controls = std::stoul(message.substr(std::string("dialog-keys ready ").size()));
    ASSERT_GE(controls, 3u) << "the sign-in dialog shows too few controls";

    auto window = find_window(shell.pid());
    ASSERT_TRUE(window);
    run_command({"xdotool", "windowactivate", "--sync", std::to_string(window->id)});
    const std::vector<std::string> keys = {"shift+Tab", "Tab", "shift+Tab", "Tab"};
    for (size_t press = 1; press <= keys.size(); ++press) {
        run_command({"xdotool", "key", "--clearmodifiers", keys[press - 1]});
        ASSERT_TRUE(wait_events(shell, "dialog", press + 1, 10s)) << "no stop reported after press " << press;
    }
    auto walk = shell.wait_event("script", 10s);
    ASSERT_TRUE(walk) << shell.stderr_text();
    const json::Value& result = at(*walk, "result");
    EXPECT_EQ(number_at(at(result, "start"), "index"), 0) << "the dialog did not open on its first control: " << json::write(*walk);
    const json::Value& stops = at(result, "stops");
    ASSERT_TRUE(stops.is_array() && stops.size() == keys.size()) << json::write(*walk);
    for (size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(keys[i] + " (press " + std::to_string(i + 1) + "): " + json::write(stops[i]));
        const int expected = keys[i] == "Tab" ? 0 : static_cast<int>(controls) - 1;
        EXPECT_EQ(json::write(at(stops[i], "inDialog")), "true") << "the focus left the dialog";
        EXPECT_EQ(number_at(stops[i], "index"), expected) << json::write(at(result, "controls"));
        EXPECT_EQ(json::write(at(stops[i], "ring")), "true");
    }
    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0);
}

}  // namespace
}  // namespace veltrim::testing
