// The Esc comparisons: how many Esc presses it takes until the focus leaves a one-line field,
// natively and with Vim mode on ("esccompare"), and what each of three presses does in Finder's
// search field ("finderesc").
//
// The keys that set a field up or tidy after it (Command+N, F, L, S, W and typed text) go out
// only while the application they are meant for is in front: in any other they would open, close
// or type into the user's windows. A key held back that way is logged, and the role check after
// the setup tells in the report. The Esc presses are the measurement and go out as they are.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/LiveLab/FocusReads.hpp"
#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/TextFields/EscLearning.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Workspace.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <vector>

namespace Kestrova {

namespace {

using Platform::seconds;

constexpr std::uint32_t typingDelay = 40000; // microseconds after each typed key
constexpr std::uint16_t absentKeyCode = 0;   // what a character the layout cannot type is posted as
constexpr int mostPresses = 5;
const std::string finderBundle = "com.apple.finder";

std::string yesNo(bool value) {
    return value ? "true" : "false";
}

// One step of a scenario's setup or cleanup.
struct Step {
    enum class Act { open, front, command, type };
    Act act;
    std::string_view what; // a target's key, a bundle identifier, the command's letter, the text
    double pause;          // seconds after it
};

struct Scenario {
    std::string_view name;
    std::string_view bundle; // the application its keys are meant for
    std::vector<Step> setup;
    std::vector<Step> cleanup;
};

using Act = Step::Act;

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> table = {
        {"Finder search, empty",
         "com.apple.finder",
         {{Act::front, "com.apple.finder", 0.8}, {Act::command, "n", 1.0}, {Act::command, "f", 0.8}},
         {{Act::command, "w", 0.5}}},
        {"Finder search, text 'abc'",
         "com.apple.finder",
         {{Act::front, "com.apple.finder", 0.8},
          {Act::command, "n", 1.0},
          {Act::command, "f", 0.8},
          {Act::type, "abc", 0.7}},
         {{Act::command, "w", 0.5}}},
        {"Safari address bar, empty",
         "com.apple.Safari",
         {{Act::open, "safari", 3}, {Act::front, "com.apple.Safari", 0.8}, {Act::command, "l", 0.8}},
         {}},
        {"Safari address bar, text 'abc'",
         "com.apple.Safari",
         {{Act::front, "com.apple.Safari", 0.8}, {Act::command, "l", 0.6}, {Act::type, "abc", 0.8}},
         {}},
        {"Chrome address bar, text 'abc'",
         "com.google.Chrome",
         {{Act::open, "chrome", 3},
          {Act::front, "com.google.Chrome", 0.8},
          {Act::command, "l", 0.6},
          {Act::type, "abc", 0.8}},
         {}},
        {"TextEdit Find field",
         "com.apple.TextEdit",
         {{Act::open, "textedit", 2}, {Act::front, "com.apple.TextEdit", 0.8}, {Act::command, "f", 0.8}},
         {}},
        {"TextEdit Save sheet name field",
         "com.apple.TextEdit",
         {{Act::front, "com.apple.TextEdit", 0.8}, {Act::command, "s", 1.2}},
         {}},
    };
    return table;
}

// Brings the first application with the bundle identifier forward; nothing when none runs.
void front(const std::string& bundle) {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.bundleIdentifier == bundle) {
            Platform::workspace().activate(app.pid);
            return;
        }
}

void perform(const Step& step, const std::string& bundle) {
    switch (step.act) {
    case Act::open: {
        auto table = LiveLab::targets();
        if (auto target = table.find(std::string(step.what)); target != table.end() && target->second.open)
            target->second.open();
        break;
    }
    case Act::front:
        front(std::string(step.what));
        break;
    case Act::command:
        FocusReads::command(step.what.front(), absentKeyCode, FocusReads::frontmostIs(bundle), bundle);
        break;
    case Act::type:
        if (!KeyPoster::type(step.what, typingDelay, FocusReads::frontmostIs(bundle)))
            Log::write("live: '" + std::string(step.what) + "' not typed: " + bundle + " is not frontmost");
        break;
    }
    Platform::sleepFor(seconds(step.pause));
}

void perform(const std::vector<Step>& steps, std::string_view bundle) {
    for (auto& step : steps)
        perform(step, std::string(bundle));
}

void pressEsc() {
    KeyPoster::post(Platform::KeyCode::escape, 0);
}

void setVimEnabled(bool on) {
    Prefs::shared().set(Settings::vimEnabled, on);
}

void resetController() {
    if (auto* vim = LabEngine::vim()) vim->resetForTesting();
}

bool trusted() {
    return Platform::accessibility().isProcessTrusted() && LabEngine::running();
}

bool textLike(const std::string& identity) {
    for (auto role : {"AXTextField", "AXSearchField", "AXComboBox"})
        if (identity.find(role) != std::string::npos) return true;
    return false;
}

// Presses Esc up to five times, 1 s apart, until the focus is another; -1 when it never was.
int pressesUntilLeft(const std::string& before) {
    for (int step = 1; step <= mostPresses; ++step) {
        pressEsc();
        Platform::sleepFor(seconds(1));
        if (FocusReads::focusID() != before) return step;
    }
    return -1;
}

// The "escLearned" entry of a field kind as stored; absent when there is none, or when any entry
// of the record is not a list of integers (the whole record counts as empty then).
std::optional<std::vector<std::int64_t>> learnedEntry(const std::string& key) {
    auto stored = Prefs::shared()[Settings::escLearned];
    if (!stored || !stored->is_object()) return std::nullopt;
    std::optional<std::vector<std::int64_t>> found;
    for (auto& [name, entry] : stored->items()) {
        if (!entry.is_array()) return std::nullopt;
        std::vector<std::int64_t> numbers;
        for (auto& number : entry) {
            if (!number.is_number_integer() ||
                (number.is_number_unsigned() &&
                 number.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())))
                return std::nullopt;
            numbers.push_back(number.get<std::int64_t>());
        }
        if (name == key) found = std::move(numbers);
    }
    return found;
}

std::string written(const std::optional<std::vector<std::int64_t>>& numbers) {
    if (!numbers) return "-";
    std::string text = "[";
    for (std::size_t i = 0; i < numbers->size(); ++i)
        text += (i ? ", " : "") + std::to_string((*numbers)[i]);
    return text + "]";
}

// Finder in front, a new window and its search field, the text typed into it; the focused
// element then.
std::optional<Platform::Element> openSearch(const std::string& text) {
    auto guard = FocusReads::frontmostIs(finderBundle);
    front(finderBundle);
    Platform::sleepFor(seconds(0.8));
    FocusReads::command('n', absentKeyCode, guard, finderBundle);
    Platform::sleepFor(seconds(1.0));
    FocusReads::command('f', absentKeyCode, guard, finderBundle);
    Platform::sleepFor(seconds(0.8));
    if (!text.empty()) {
        if (!KeyPoster::type(text, typingDelay, guard))
            Log::write("live: '" + text + "' not typed: " + finderBundle + " is not frontmost");
        Platform::sleepFor(seconds(0.6));
    }
    return AX::focusedElement();
}

// What the experiments change, put back however they end.
LabSettings::Kept keptSettings() {
    return LabSettings::Kept{std::string(Settings::vimEnabled.key), std::string(Settings::ignoredBundles.key),
                             std::string(Settings::appStrategies.key)};
}

} // namespace

std::string LiveLab::describeFocus() {
    auto focused = AX::focusedElement();
    if (!focused) return "no focus";
    auto role = AX::string(*focused, "AXRole").value_or("?");
    auto subrole = AX::string(*focused, "AXSubrole").value_or("-");
    std::string value = "-";
    // What a password field holds is nobody's report.
    bool secure = role == "AXSecureTextField" || subrole == "AXSecureTextField";
    if (auto text = AX::string(*focused, "AXValue"); text && !secure) {
        auto characters = Unicode::characters(*text);
        std::string shown;
        for (std::size_t i = 0; i < characters.size() && i < 20; ++i)
            shown += characters[i];
        value = "'" + shown + "'";
    }
    return role + "/" + subrole + " value=" + value;
}

std::string LiveLab::escCompareTest() {
    std::string report = "Esc: native versus Kestrova (steps until the focus leaves the field)\n";
    if (!trusted()) {
        report += "FAIL: not trusted\n";
        return report;
    }
    auto kept = keptSettings();
    for (auto& scenario : scenarios()) {
        std::array<int, 2> counts{-1, -1}; // native, with Vim mode on
        std::string lastIdentity;
        for (std::size_t pass = 0; pass < counts.size(); ++pass) {
            setVimEnabled(pass == 1);
            resetController();
            perform(scenario.setup, scenario.bundle);
            auto before = FocusReads::focusID();
            lastIdentity = before;
            if (!textLike(before)) {
                report +=
                    std::string(scenario.name) + ": not a text field after setup (" + before + "), skipped\n";
                perform(scenario.cleanup, scenario.bundle);
                break;
            }
            counts[pass] = pressesUntilLeft(before);
            pressEsc();
            Platform::sleepFor(seconds(0.3));
            pressEsc();
            Platform::sleepFor(seconds(0.3));
            perform(scenario.cleanup, scenario.bundle);
        }
        auto [native, withVim] = counts;
        if (native == -1 && withVim == -1) continue;
        bool pass = native >= 1 && withVim == native + 1;
        report += std::string(pass ? "PASS " : "FAIL ") + std::string(scenario.name) + " [" +
                  FocusReads::roleOf(lastIdentity) + "]: native leaves after " + std::to_string(native) +
                  " Esc, Kestrova after " + std::to_string(withVim) + " (expected " +
                  std::to_string(native + 1) + ")\n";
    }
    return report;
}

std::string LiveLab::finderEscTest() {
    std::string report = "Finder search field: what does Esc do?\n";
    if (!trusted()) {
        report += "FAIL: not trusted\n";
        return report;
    }
    struct Case {
        std::string_view name;
        bool vimOn;
        std::string_view text;
    };
    static constexpr Case cases[] = {
        {"native (Kestrova off), empty field", false, ""},
        {"native (Kestrova off), text 'abc'", false, "abc"},
        {"Kestrova on, empty field", true, ""},
        {"Kestrova on, text 'abc'", true, "abc"},
    };
    auto kept = keptSettings();
    for (auto& c : cases) {
        setVimEnabled(c.vimOn);
        resetController();
        auto element = openSearch(std::string(c.text));
        if (!element) {
            report += std::string(c.name) + ": no focus after Cmd+F\n";
            continue;
        }
        report += "== " + std::string(c.name) + "\n   focus before: " + describeFocus() + "\n";
        if (c.vimOn) {
            auto decision = EscLearning::decision(*element);
            report += "   decision: key=" + decision.key + " prior=" + yesNo(decision.prior) +
                      " leaves=" + yesNo(decision.leaves) +
                      " learned=" + written(learnedEntry(decision.key)) + "\n";
        }
        for (int press = 1; press <= 3; ++press) {
            pressEsc();
            Platform::sleepFor(seconds(0.9));
            report += "   after Esc #" + std::to_string(press) + ": " + describeFocus();
            if (c.vimOn)
                report +=
                    " mode=" + FocusReads::modeName() + " island=" + yesNo(Island::shared().state().expanded);
            report += "\n";
        }
        setVimEnabled(false);
        FocusReads::command('w', absentKeyCode, FocusReads::frontmostIs(finderBundle), finderBundle);
        Platform::sleepFor(seconds(0.6));
    }
    return report;
}

} // namespace Kestrova
