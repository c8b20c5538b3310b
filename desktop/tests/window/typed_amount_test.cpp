// Amounts typed with the keyboard into the settings' pay field of the real shell under a German
// locale, where the web view reads the comma as the decimal sign ("8000,50" is 8000.5, "12,000"
// is 12) and holds "1.234,5" or "1,234.5" as a text it cannot read (validity.badInput, an empty
// value), which must not be stored as a pay of 0.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace veltrim::testing {
namespace {

// The alert with this message, waiting for it; none after the timeout.
std::optional<json::Value> wait_alert(const Shell& shell, const std::string& message, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    do {
        for (auto& e : events_of(shell.events(), "dialog"))
            if (text_at(e, "message") == message) return e;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

// The messages of the page's alerts after the one with `after` and before the one with `before`
// (to the end when `before` is empty).
std::vector<std::string> alerts_between(const std::vector<json::Value>& events, const std::string& after, const std::string& before) {
    std::vector<std::string> found;
    bool inside = false;
    for (const auto& e : events_of(events, "dialog")) {
        const std::string message = text_at(e, "message");
        if (message == after) inside = true;
        else if (inside && message == before) break;
        else if (inside) found.push_back(message);
    }
    return found;
}

struct TypedCase {
    const char* text;
    bool unreadable;
    const char* pay;  // the stored pay afterwards, as JSON, and the text the field shows
};

const std::vector<TypedCase> kCases = {
    {"8000,50", false, "8000.5"},
    {"1.234,5", true, "8000.5"},
    {"1,234.5", true, "8000.5"},
    {"12,000", false, "12"},
};

// For each text: the page script focuses the pay field with its text selected and asks for the
// text with an alert; the test types it with real keys and leaves the field with Tab. The script
// reads the field at its change event (before the page handles it), then once the focus has
// left it, and the stored pay.
std::string typing_script() {
    std::string texts = "[";
    for (const auto& c : kCases) texts += std::string(texts.size() > 1 ? "," : "") + "'" + c.text + "'";
    texts += "]";
    return "const texts = " + texts + ";" + page_until_script() + R"JS(
      const tabs = await until(() => { const t = document.querySelectorAll('.tab-item'); return t.length === 5 ? t : null; }, 'tab bar');
      tabs[4].click();
      const pay = await until(() => document.querySelector('input[data-field="monthlySalary"]'), 'pay field');
      const results = [];
      for (let i = 0; i < texts.length; i++) {
        pay.focus();
        pay.select();
        let atChange = null;
        const onChange = (e) => {
          if (e.target === pay) atChange = { value: pay.value, badInput: pay.validity.badInput };
        };
        addEventListener('change', onChange, { capture: true });
        const left = new Promise((resolve) => {
          pay.addEventListener('focusout', resolve, { once: true });
          setTimeout(resolve, 20000);
        });
        alert('veltrim-test:type ' + i);
        await left;
        await new Promise((r) => setTimeout(r, 500));
        removeEventListener('change', onChange, { capture: true });
        const stored = JSON.parse(localStorage.getItem('salary_params') ?? 'null');
        results.push({ atChange, shown: pay.value, badInput: pay.validity.badInput,
                       stored: stored ? stored.monthlySalary : null });
      }
      return { results };
    )JS";
}

TEST(TypedAmount, UnderAGermanLocaleAnUnreadablePayIsRefusedAndTheDecimalCommaIsRead) {
    ASSERT_TRUE(installed("xdotool")) << "xdotool is missing: run tools/setup.sh";
    ASSERT_EQ(run_capture({"sh", "-c", "locale -a | grep -qix 'de_DE.utf-\\?8'"}).code, 0)
        << "the de_DE.UTF-8 locale is missing: run tools/setup.sh";
    TempDir home;
    ShellOptions options;
    options.home = home.path();
    options.env["LANG"] = "de_DE.UTF-8";
    options.env["LC_ALL"] = "de_DE.UTF-8";
    options.script = typing_script();
    Shell shell(options);
    auto window = find_window(shell.pid());
    ASSERT_TRUE(window) << shell.stderr_text();
    const std::string id = std::to_string(window->id);

    for (size_t i = 0; i < kCases.size(); ++i) {
        ASSERT_TRUE(wait_alert(shell, "veltrim-test:type " + std::to_string(i), 40s))
            << "the page did not ask for text " << i << ": " << json::write(events_of(shell.events(), "script"))
            << shell.stderr_text();
        run_command({"xdotool", "windowfocus", "--sync", id});
        run_command({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
        run_command({"xdotool", "type", "--delay", "30", kCases[i].text});
        run_command({"xdotool", "key", "Tab"});
    }
    auto script = shell.wait_event("script", 60s);
    ASSERT_TRUE(script) << shell.stderr_text();
    ASSERT_TRUE(at(*script, "error").is_null()) << json::write(*script);
    const json::Value& results = at(at(*script, "result"), "results");
    ASSERT_EQ(results.size(), kCases.size()) << json::write(*script);
    const auto events = shell.events();

    for (size_t i = 0; i < kCases.size(); ++i) {
        const TypedCase& c = kCases[i];
        const json::Value& r = results[i];
        SCOPED_TRACE(std::string("typed ") + c.text + ": " + json::write(r));
        const json::Value& seen = at(r, "atChange");
        ASSERT_FALSE(seen.is_null()) << "no change event";
        EXPECT_EQ(json::write(at(seen, "badInput")), c.unreadable ? "true" : "false");
        // An unreadable text leaves the pay as it was, and the field shows it again.
        EXPECT_EQ(json::write(at(r, "stored")), c.pay);
        EXPECT_EQ(text_at(r, "shown"), c.pay);
        EXPECT_EQ(json::write(at(r, "badInput")), "false");
        const std::string next = i + 1 < kCases.size() ? "veltrim-test:type " + std::to_string(i + 1) : "";
        const auto told = alerts_between(events, "veltrim-test:type " + std::to_string(i), next);
        if (c.unreadable) EXPECT_EQ(told, std::vector<std::string>{"工资、工时和倍率须为有效的非负数字"});
        else EXPECT_TRUE(told.empty());
    }

    close_window(window->id);
    EXPECT_EQ(shell.wait_exit(), 0);
}

}  // namespace
}  // namespace veltrim::testing
