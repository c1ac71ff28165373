// The island lifecycle test: TextEdit, Finder, the Dock, Safari and Chrome walked through the
// situations in which the mode indicator must appear, change, stay or go, each followed by a
// check of what the indicator shows within a time limit. The indicator is only ever read; the
// Vim controller shows and hides it on its own, as it does for the user.

#include "Kestrova/LiveLab/IslandTest.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/LiveLab/LabFrame.hpp"
#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Describe.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Workspace.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace Kestrova {

using IslandTest::Check;
using Platform::Point;
using Platform::Rect;

namespace IslandTest {

// The result line counts the failures and takes the passed count as the rest, so the two add up to
// the number of checks: 40 checks with 2 failed end in "result: 38 passed, 2 failed". The size is
// cast to long because the count is signed. An empty list gives the empty line and "0 passed, 0
// failed".
std::string report(const std::vector<Check>& checks) {
    std::string text;
    for (auto& check : checks)
        text +=
            check.ok ? "PASS " + check.name + "\n" : "FAIL " + check.name + "\n     " + check.detail + "\n";
    auto failed = std::count_if(checks.begin(), checks.end(), [](const Check& check) { return !check.ok; });
    auto passed = static_cast<long>(checks.size()) - failed;
    return text + "\nresult: " + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed\n";
}

namespace {

constexpr auto readEvery = Platform::milliseconds(40);

std::string trueFalse(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Reads before it looks at the clock, so even a limit of zero gets a read. The clock is steady
// input for the loop alone: time spent in a slow read counts toward the limit as the pauses do.
// With 1.6 s and a 40 ms pause that makes about 40 reads at most.
bool Expectations::poll(const std::function<bool(const Island::State&)>& meets, double limit) const {
    auto deadline = Platform::Clock::now() + Platform::seconds(limit);
    for (;;) {
        if (meets(read_())) return true;
        // The indicator may have changed between the read above and the deadline test, so one
        // fresh read settles it.
        if (Platform::Clock::now() >= deadline) return meets(read_());
        Platform::sleepFor(readEvery);
    }
}

Check Expectations::visible(const std::string& name, const std::optional<std::string>& mode,
                            double limit) const {
    // The mode is compared as exact text, and it counts only together with expanded: a collapsed
    // indicator that still holds the right mode does not pass.
    bool ok = poll(
        [&](const Island::State& state) { return state.expanded && (!mode || state.mode == *mode); }, limit);
    // This read is separate from the one that decided. A check can therefore fail and still report
    // the expected state, when the indicator got there just after the limit.
    auto last = read_();
    return {name, ok,
            "expected visible" + (mode ? " mode=" + *mode : std::string()) +
                ", got expanded=" + trueFalse(last.expanded) + " mode=" + last.mode};
}

Check Expectations::hidden(const std::string& name, double limit) const {
    // Passes at the first hidden read and does not ask that the indicator stays hidden. The mode
    // plays no part in the outcome; it is read for the detail alone.
    bool ok = poll([](const Island::State& state) { return !state.expanded; }, limit);
    auto last = read_();
    return {name, ok, "expected hidden, got expanded=" + trueFalse(last.expanded) + " mode=" + last.mode};
}

// The reverse of poll: one bad read ends it at once, while a pass takes the whole duration. A gap
// shorter than the 40 ms between two reads can go unseen. The read comes before the clock test, so
// a duration of zero still looks once.
Check Expectations::staysVisible(const std::string& name, double duration) const {
    auto deadline = Platform::Clock::now() + Platform::seconds(duration);
    bool ok = true;
    for (;;) {
        if (!read_().expanded) {
            ok = false;
            break;
        }
        if (Platform::Clock::now() >= deadline) break;
        Platform::sleepFor(readEvery);
    }
    // The duration in its shortest decimal form: 0.9, 1.6.
    return {name, ok,
            "expected to stay visible for " + describe(duration) +
                "s, got expanded=" + trueFalse(read_().expanded)};
}

} // namespace IslandTest

namespace {

constexpr const char* textEdit = "com.apple.TextEdit";
constexpr const char* finder = "com.apple.finder";
constexpr const char* dock = "com.apple.dock";
constexpr const char* safari = "com.apple.Safari";
constexpr Point appleMenu{18, 11};
constexpr auto pollEvery = Platform::milliseconds(40);
constexpr auto frontWait = Platform::seconds(2);
constexpr std::uint32_t typeDelay = 30000; // microseconds after each typed element
// The search starts at depth 0 with the Dock's application element and looks at the children at
// depths 0 to 5, so it reaches six levels below that element. The bound also ends the walk if an
// element tree were to loop.
constexpr int deepestDockLevel = 5;

// An absent value removes the key instead of storing an empty one. T18 and T20 rely on this: they
// hand back what was kept at the start, and a key the user did not have disappears again.
void setPref(const std::string& key, const std::optional<nlohmann::json>& value) {
    auto& store = Platform::Defaults::standard();
    if (value)
        store.set(key, *value);
    else
        store.remove(key);
}

// Looks the key up among the persistent values, whatever its type, so a key that has none there
// comes back absent and setPref can remove it again.
std::optional<nlohmann::json> stored(const std::string& key) {
    auto own = Platform::Defaults::standard().persistentValues();
    if (!own.is_object() || !own.contains(key)) return std::nullopt;
    return own[key];
}

// What the user had under the three keys the run changes (a value of any type, or none), put
// back in this order on every way out of the run, a throw included; an absent key is removed. The
// kept values are read once the keeping has put back whatever an unfinished run left.
struct KeptSettings {
    // Must stay the first member. Members are initialised in the order they are declared, and the
    // two reads below have to come after this one has done its work.
    LabSettings::Kept kept{"vimEnabled", "ignoredBundles", "appStrategies"};
    std::optional<nlohmann::json> ignoredBundles = stored("ignoredBundles");
    std::optional<nlohmann::json> appStrategies = stored("appStrategies");
};

// The "?" stands for no frontmost application or one without a bundle identifier. It equals none
// of the identifiers compared here, so waits go on and guarded keys are refused.
std::string frontmost() {
    auto front = Platform::workspace().frontmostApplication();
    return front && front->bundleIdentifier ? *front->bundleIdentifier : "?";
}

// Takes the first match in the list when several instances of an application run.
std::optional<int> firstRunning(const std::string& bundle) {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.bundleIdentifier == bundle) return app.pid;
    return std::nullopt;
}

// Not launched when it does not run: the wait that follows gives up and the check tells.
void front(const std::string& bundle) {
    if (auto pid = firstRunning(bundle)) Platform::workspace().activate(*pid);
}

// Gives up silently; the check that follows shows the outcome.
void waitFor(const std::string& bundle) {
    auto deadline = Platform::Clock::now() + frontWait;
    // Tests before it sleeps, so it returns at once when the application is already in front.
    // Otherwise it looks every 40 ms for up to 2 s.
    while (frontmost() != bundle && Platform::Clock::now() < deadline)
        Platform::sleepFor(pollEvery);
}

void sleep(double seconds) {
    Platform::sleepFor(Platform::seconds(seconds));
}

void click(Point at) {
    Synth::click(at, Platform::MouseButton::Left, 1, 0);
}

void rightClick(Point at) {
    Synth::click(at, Platform::MouseButton::Right, 1, 0);
}

// Posted without a guard, whichever application is in front. The steps that use it sleep
// afterwards to give the menu or field time to close before the check starts.
void esc() {
    KeyPoster::post(Platform::KeyCode::escape, 0);
}

void type(const std::string& text) {
    KeyPoster::type(text, typeDelay);
}

// Shortcuts follow the character, not the key's position: on a Dvorak layout "w" is on another key
// than on a US one. The fallback code serves a layout that cannot produce the character, such as a
// Cyrillic one without Latin letters.
std::uint16_t keyFor(std::string_view character, std::uint16_t fallback) {
    auto key = Layout::reverse(character);
    return key ? key->keyCode : fallback;
}

// The layout's modifiers for the character are not used: Command alone.
void cmd(std::string_view character, std::uint16_t fallback = 0) {
    KeyPoster::post(keyFor(character, fallback), Platform::EventFlags::command);
}

// A shortcut that closes or hides what is in front goes only to the application meant: with
// another one in front it would close that one's windows. A refused key is skipped; the check
// after it records what that left on screen.
void cmdTo(const std::string& bundle, std::string_view character, std::uint16_t fallback) {
    // The guard holds `bundle` by reference, so it must not be kept beyond this call.
    KeyPoster::post(keyFor(character, fallback), Platform::EventFlags::command,
                    [&bundle] { return frontmost() == bundle; });
}

// A frame at (100, 800) of 60 by 60 gives (130, 830).
Point centre(const Rect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}
double maxX(const Rect& r) {
    return r.origin.x + r.size.width;
}
double maxY(const Rect& r) {
    return r.origin.y + r.size.height;
}

// Depth first: each child is tested before its own children are searched, and the first match ends
// the walk. Role and title must both match, so another kind of element titled "Finder" is passed
// over.
std::optional<Platform::Element> findItem(Platform::Element element, int depth) {
    if (depth > deepestDockLevel) return std::nullopt;
    for (auto child : AX::children(element)) {
        if (AX::string(child, "AXRole") == "AXDockItem" && AX::string(child, "AXTitle") == "Finder")
            return child;
        if (auto found = findItem(child, depth + 1)) return found;
    }
    return std::nullopt;
}

// Decides how Run::rows reads the rest of a row: `seconds` is a limit for visible and hidden but a
// duration for staysVisible, and `mode` is used by visible alone.
enum class Expect { visible, hidden, staysVisible };

// One check: the steps before it, what it expects, and the limit or duration in seconds.
struct Row {
    // The default of 1.6 s is the longest a passing visible or hidden row normally waits, since it
    // ends at the first good read. A staysVisible row spends all its seconds when it passes, so a
    // larger value there lengthens the run.
    Row(std::string name, std::function<void()> steps, Expect expect,
        std::optional<std::string> mode = std::nullopt, double seconds = 1.6)
        : name(std::move(name)), steps(std::move(steps)), expect(expect), mode(std::move(mode)),
          seconds(seconds) {}
    std::string name;
    std::function<void()> steps;
    Expect expect;
    std::optional<std::string> mode; // visible with exactly this mode; absent: any
    double seconds;
};

// Gathers the checks in the order they run. A failed check is one more entry and stops nothing, so
// later rows start from whatever state the earlier ones left on screen.
class Run {
  public:
    std::vector<Check> checks;

    void rows(const std::vector<Row>& table) {
        for (auto& row : table) {
            // The check's clock starts once the steps have returned, so their sleeps and waits do
            // not use up the limit: T07 sleeps 0.5 s and then still has 1.6 s. Rows with empty
            // steps, such as T05, check the state the row before left.
            if (row.steps) row.steps();
            switch (row.expect) {
            case Expect::visible:
                checks.push_back(expect_.visible(row.name, row.mode, row.seconds));
                break;
            case Expect::hidden:
                checks.push_back(expect_.hidden(row.name, row.seconds));
                break;
            case Expect::staysVisible:
                checks.push_back(expect_.staysVisible(row.name, row.seconds));
                break;
            }
        }
    }

    // For a situation that could not be set up at all. It goes into the same list, so it counts as
    // failed in the result line.
    void failed(const std::string& name, const std::string& detail) {
        checks.push_back({name, false, detail});
    }

  private:
    // Asks the shared indicator anew at each read; nothing is kept between reads.
    IslandTest::Expectations expect_{[] { return Island::shared().state(); }};
};

// The worker waits until the mode has switched on the main queue.
template <class Mode> void onMain(Mode* mode, void (Mode::*change)()) {
    // Without an engine there is no mode to change. The step is skipped and the row's check still
    // runs.
    if (!mode) return;
    // Waiting here means the sleep that follows starts once the mode has changed. It also means
    // the caller must not be on the main thread, which would then wait for itself.
    Platform::Queue::main()->sync([mode, change] { (mode->*change)(); });
}

// The rows build on one another: T04 leaves the field in NORMAL for T05, and T06 leaves the Apple
// menu open for T07 to close. Moving or dropping one changes what the next one proves.
std::vector<Row> textEditOpening() {
    return {
        {"T01 Finder in front (no text field) -> hidden",
         [] {
             front(finder);
             waitFor(finder);
             // Closes up to three Finder windows, 0.4 s apart, so that none of them brings a text
             // field into the focus. Each key is guarded on its own, as the front application can
             // change between two of them.
             for (int i = 0; i < 3; ++i) {
                 cmdTo(finder, "w", Platform::KeyCode::w);
                 sleep(0.4);
             }
         },
         Expect::hidden},
        {"T02 TextEdit text field gets focus, no key typed -> INSERT shown",
         [] {
             front(textEdit);
             waitFor(textEdit);
         },
         Expect::visible, "INSERT"},
        {"T03 typing a character in Insert -> still shown",
         [] {
             type("a");
             sleep(0.3);
         },
         Expect::staysVisible, std::nullopt, 0.9},
        {"T04 Esc -> NORMAL shown", [] { type("<Esc>"); }, Expect::visible, "NORMAL"},
        {"T05 Normal mode idle for a while -> still shown", {}, Expect::staysVisible, std::nullopt, 1.6},
        {"T06 click on the Apple menu -> hidden", [] { click(appleMenu); }, Expect::hidden},
        {"T07 menu closed, text field has the focus again -> INSERT shown (fresh field)",
         [] {
             // Closes the menu T06 opened. The field was in NORMAL before that, so INSERT here
             // shows that coming back from a menu starts it afresh.
             esc();
             sleep(0.5);
         },
         Expect::visible, "INSERT"},
    };
}

// The icon's frame is measured once by the caller and copied into the row. T08 leaves Finder in
// front, which is what gives T09 something to come back from.
std::vector<Row> dockRows(Rect item) {
    return {
        {"T08 click on the Dock (Finder icon) -> hidden",
         [item] {
             click(centre(item));
             waitFor(finder);
         },
         Expect::hidden},
        {"T09 back in TextEdit -> shown again",
         [] {
             front(textEdit);
             waitFor(textEdit);
         },
         Expect::visible, "INSERT"},
    };
}

// T10 is there for T12: leaving in NORMAL makes the INSERT after the return a real change, not
// just the old mode still showing.
std::vector<Row> leavingAndComingBack() {
    return {
        {"T10 Esc -> NORMAL", [] { type("<Esc>"); }, Expect::visible, "NORMAL"},
        {"T11 leave TextEdit while in Normal -> hidden",
         [] {
             front(finder);
             waitFor(finder);
         },
         Expect::hidden},
        {"T12 return to the same field -> starts in INSERT again",
         [] {
             front(textEdit);
             waitFor(textEdit);
         },
         Expect::visible, "INSERT"},
    };
}

std::vector<Row> windowClicks(Rect w) {
    return {
        {"T13 click on the window title bar (focus stays in the text view) -> still shown",
         [w] {
             // The middle of the window's width, 12 points below its top edge: a window at (200,
             // 100) that is 800 wide is clicked at (600, 112).
             click({w.origin.x + w.size.width / 2, w.origin.y + 12});
         },
         Expect::staysVisible, std::nullopt, 0.9},
        {"T14 mouse click into the text -> shown", [w] { click(centre(w)); }, Expect::visible},
    };
}

// Each setting is changed by one row and put back by the next, so the pairs T15/T16, T17/T18 and
// T19/T20 must stay together and in order. The lambdas hold copies of the values kept at the
// start, which the changes made here do not touch.
std::vector<Row> settingsAndModes(const KeptSettings& kept) {
    auto ignored = kept.ignoredBundles;
    auto strategies = kept.appStrategies;
    return {
        {"T15 Vim for text switched off -> hidden", [] { setPref("vimEnabled", false); }, Expect::hidden},
        {"T16 Vim switched on again -> shown", [] { setPref("vimEnabled", true); }, Expect::visible,
         "INSERT"},
        {"T17 TextEdit added to the ignored apps -> hidden",
         [ignored] {
             auto list = nlohmann::json::array();
             // The user's list is extended when it is an array of strings; a value of another
             // shape, or a mixed array, is left out and TextEdit stands alone. ["a.b"] becomes
             // ["a.b", "com.apple.TextEdit"]. T18 puts the original back, whatever its type.
             if (ignored && ignored->is_array() &&
                 std::all_of(ignored->begin(), ignored->end(), [](auto& entry) { return entry.is_string(); }))
                 list = *ignored;
             list.push_back(textEdit);
             setPref("ignoredBundles", list);
         },
         Expect::hidden},
        {"T18 TextEdit removed from the ignored apps -> shown",
         [ignored] { setPref("ignoredBundles", ignored); }, Expect::visible, "INSERT"},
        {"T19 strategy for TextEdit set to Off -> hidden",
         [strategies] {
             auto table = nlohmann::json::object();
             // Same rule as for the ignored apps, with an object keyed by bundle identifier. An
             // entry the user already had for TextEdit is replaced in this copy, and T20 brings
             // the whole original back.
             if (strategies && strategies->is_object() &&
                 std::all_of(strategies->begin(), strategies->end(),
                             [](auto& entry) { return entry.is_string(); }))
                 table = *strategies;
             table[textEdit] = "off";
             setPref("appStrategies", table);
         },
         Expect::hidden},
        {"T20 strategy restored -> shown", [strategies] { setPref("appStrategies", strategies); },
         Expect::visible, "INSERT"},
        {"T21 click mode closed while the text field is focused -> Vim state shown again",
         [] {
             // Both changes are finished on the main queue when onMain returns, so the mode is
             // open for at least 1.2 s. The check then has 2.5 s instead of the usual 1.6 and
             // accepts any mode.
             onMain(LabEngine::click(), &ClickMode::activate);
             sleep(1.2);
             onMain(LabEngine::click(), &ClickMode::deactivate);
         },
         Expect::visible, std::nullopt, 2.5},
        {"T22 scroll mode closed while the text field is focused -> Vim state shown again",
         [] {
             onMain(LabEngine::scroll(), &ScrollMode::activate);
             sleep(1.2);
             onMain(LabEngine::scroll(), &ScrollMode::deactivate);
         },
         Expect::visible, std::nullopt, 2.5},
        {"T23 rapid app switching, ending in TextEdit -> shown",
         [] {
             // Six rounds of two switches 0.11 s apart, about 1.3 s in all. The loop does not wait
             // for an application to arrive, so a switch may be asked for while the last one is
             // still under way; only the final state is waited for and checked.
             for (int i = 0; i < 6; ++i) {
                 front(finder);
                 sleep(0.11);
                 front(textEdit);
                 sleep(0.11);
             }
             waitFor(textEdit);
         },
         Expect::visible, "INSERT"},
        {"T24 rapid app switching, ending in Finder -> hidden",
         [] {
             // The mirror of T23, with the order inside each round reversed so that Finder comes
             // last.
             for (int i = 0; i < 5; ++i) {
                 front(textEdit);
                 sleep(0.11);
                 front(finder);
                 sleep(0.11);
             }
             waitFor(finder);
         },
         Expect::hidden},
        {"T25 back to TextEdit -> shown",
         [] {
             front(textEdit);
             waitFor(textEdit);
         },
         Expect::visible, "INSERT"},
        {"T50 Cmd+F: the find field gets the focus -> shown", [] { cmd("f"); }, Expect::visible, "INSERT"},
        {"T51 find bar closed with Esc, text view has the focus -> shown",
         [] {
             // T50 leaves the find field in INSERT, where an Esc can be taken as the change to
             // NORMAL, as in T04. The second one is for the bar itself. Which mode the text view
             // then shows is left open.
             esc();
             sleep(0.5);
             esc();
             sleep(0.6);
         },
         Expect::visible},
    };
}

// T52 leaves the context menu open, and T53 must follow it to close the menu before the later rows
// click and type.
std::vector<Row> contextMenu(Rect w) {
    return {
        {"T52 right-click context menu open -> hidden", [w] { rightClick(centre(w)); }, Expect::hidden},
        {"T53 context menu closed with Esc -> shown",
         [] {
             esc();
             sleep(0.6);
         },
         Expect::visible},
    };
}

std::vector<Row> hidingAndMenus() {
    return {
        {"T54 Cmd+H hides TextEdit -> hidden",
         [] {
             cmdTo(textEdit, "h", 0);
             auto deadline = Platform::Clock::now() + frontWait;
             // The opposite of waitFor: it ends when TextEdit is no longer in front, whatever
             // takes its place. If the shortcut was refused, it runs its full 2 s.
             while (frontmost() == textEdit && Platform::Clock::now() < deadline)
                 Platform::sleepFor(pollEvery);
         },
         Expect::hidden},
        {"T55 TextEdit shown again -> shown",
         [] {
             front(textEdit);
             waitFor(textEdit);
         },
         Expect::visible, "INSERT"},
        {"T56 Esc -> NORMAL", [] { type("<Esc>"); }, Expect::visible, "NORMAL"},
        {"T57 Apple menu opened in Normal mode -> hidden", [] { click(appleMenu); }, Expect::hidden},
        {"T58 menu closed -> shown, fresh field starts in INSERT",
         [] {
             // The menu opened by T57 gets a Down key before the Esc, unlike in T07. T56 had put
             // the field in NORMAL, so INSERT again shows a fresh start.
             KeyPoster::post(Platform::KeyCode::down, 0);
             sleep(0.15);
             esc();
             sleep(0.6);
         },
         Expect::visible, "INSERT"},
    };
}

// The groups run in a fixed order, each starting from where the last one ended. Dock rows need a
// running Dock and window rows a focused window's frame; without these they are left out, so the
// number of checks can differ between runs.
void textEditTable(Run& run, int pid, const KeptSettings& kept) {
    run.rows(textEditOpening());
    if (auto dockPid = firstRunning(dock)) {
        auto item = findItem(Platform::accessibility().application(*dockPid), 0);
        // Covers both misses in one: no icon found, or an icon without a usable frame. Either way
        // a single failed entry stands for T08 and T09.
        auto frame = item ? LabFrame::of(*item) : std::nullopt;
        if (frame)
            run.rows(dockRows(*frame));
        else
            run.failed("T08 Dock item", "Finder icon not found in the Dock");
    }
    run.rows(leavingAndComingBack());
    if (auto w = LabFrame::focusedWindow(pid)) run.rows(windowClicks(*w));
    run.rows(settingsAndModes(kept));
    // Asked for again instead of reusing the frame from before settingsAndModes, which switches
    // applications and opens the find bar in between.
    if (auto w = LabFrame::focusedWindow(pid)) run.rows(contextMenu(*w));
    run.rows(hidingAndMenus());
}

// Absent in two cases: the lab has no target under this key, or its input could not be focused.
std::optional<LiveLab::Field> focused(const char* key) {
    auto table = LiveLab::targets();
    auto found = table.find(key);
    if (found == table.end()) return std::nullopt;
    return LiveLab::focusInput(found->second);
}

void safariTable(Run& run) {
    auto input = focused("safari");
    // One failed entry stands for the whole Safari group, and the run goes on with Chrome.
    if (!input) return run.failed("T30 Safari", "no Safari text input");
    run.rows({{"T30 Safari web text area focused, no key typed -> shown", {}, Expect::visible, "INSERT"}});
    if (auto s = LabFrame::focusedWindow(input->pid))
        run.rows({
            {"T31 click on an empty part of the page (focus leaves the text area) -> hidden",
             [s = *s] {
                 // Measured from the bottom right corner, 40 points in and 60 up: a window at (0,
                 // 25) of 1200 by 800 is clicked at (1160, 765). The page must have nothing
                 // focusable there.
                 click({maxX(s) - 40, maxY(s) - 60});
             },
             Expect::hidden},
            {"T32 click into the text area -> shown",
             [s = *s] {
                 // Measured from the window's top left corner, so it depends on where the page
                 // places its text area. Chrome's row uses 200 instead of 160 for the same
                 // purpose.
                 click({s.origin.x + 150, s.origin.y + 160});
             },
             Expect::visible, "INSERT"},
        });
    run.rows({
        {"T33 Cmd+L (address bar) -> shown", [] { cmd("l", Platform::KeyCode::l); }, Expect::visible,
         "INSERT"},
        {"T34 switch from Safari to Finder -> hidden",
         [] {
             esc();
             sleep(0.4);
             front(finder);
             waitFor(finder);
         },
         Expect::hidden},
        {"T35 back to Safari -> shown",
         [] {
             front(safari);
             waitFor(safari);
         },
         Expect::visible},
    });
}

// Where the focus went after a click on the page, for the log: the role, its frame and the window.
void logFocusAfterPageClick(const Rect& window) {
    // For the log alone; the outcome of T41 does not depend on it. No focused element and an
    // element without a role both read "nil", and a missing frame reads "?".
    auto element = AX::focusedElement();
    auto role = element ? AX::string(*element, "AXRole") : std::nullopt;
    auto frame = element ? AX::frame(*element) : std::nullopt;
    Log::write("island test T41: focused role after clicking the page = " + role.value_or("nil") +
               " frame=" + (frame ? describe(*frame) : "?") + " window=" + describe(window));
}

// Built like safariTable, with its own click offsets and without the address bar and return rows.
void chromeTable(Run& run) {
    auto input = focused("chrome");
    if (!input) return run.failed("T40 Chrome", "no Chrome text input");
    run.rows({{"T40 Chrome web text area focused, no key typed -> shown", {}, Expect::visible, "INSERT"}});
    if (auto c = LabFrame::focusedWindow(input->pid))
        run.rows({
            {"T41 click on an empty part of the page -> hidden",
             [c = *c] {
                 click({maxX(c) - 40, maxY(c) - 60});
                 // Gives the focus time to move before it is logged. The check's limit starts
                 // after this, so the indicator has half a second more here than in T31.
                 sleep(0.5);
                 logFocusAfterPageClick(c);
             },
             Expect::hidden},
            {"T42 click into the text area -> shown",
             [c = *c] {
                 click({c.origin.x + 150, c.origin.y + 200});
             },
             Expect::visible, "INSERT"},
        });
    run.rows({{"T43 switch from Chrome to Finder -> hidden",
               [] {
                   front(finder);
                   waitFor(finder);
               },
               Expect::hidden}});
}

} // namespace

// Runs on a worker thread, since the mode rows wait for the main queue. The first test comes
// before any setting is touched, so that early return leaves nothing to put back.
std::string LiveLab::islandTest() {
    std::string report = "Kestrova island lifecycle test\n";
    if (!Platform::accessibility().isProcessTrusted() || !LabEngine::running())
        return report + "FAIL: app not trusted or tap not running\n";
    // Must come before the setPref below, or the forced value would be kept as the user's. It
    // lives to the end of the function, so the settings return after the last row and also when no
    // TextEdit input is found.
    KeptSettings kept;
    setPref("vimEnabled", true);
    auto input = focused("textedit");
    if (!input) return report + "FAIL: no TextEdit text input\n";
    Run run;
    textEditTable(run, input->pid, kept);
    safariTable(run);
    chromeTable(run);
    // The local string hides the function of the same name, hence the qualified call.
    return report + IslandTest::report(run.checks);
}

} // namespace Kestrova
