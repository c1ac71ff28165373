// The leave-field test: a field in a known state, two Esc presses, and whether what followed them
// matches the program's Esc decision for that kind of field: a hint and a learned outcome for a
// field Esc leaves; no hint, Normal mode, the same field and nothing learned for one it does not.

#include "Kestrova/LiveLab/LeaveField.hpp"

#include "Kestrova/LiveLab/FocusReads.hpp"
#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/TextFields/EscLearning.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Workspace.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace Kestrova {

namespace {

using Platform::seconds;

constexpr std::uint32_t keyDelay = 30000; // microseconds after each typed key
constexpr std::uint16_t lKeyCode = 37;    // where the layout has no "l"
const std::string safariBundle = "com.apple.Safari";

std::string yesNo(bool value) {
    return value ? "true" : "false";
}

std::optional<int> runningPid(const std::string& bundle) {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.bundleIdentifier == bundle) return app.pid;
    return std::nullopt;
}

// What identifies the field besides the element: read before the Esc presses, since an
// application that replaces the element leaves nothing to read from the old one.
struct Watched {
    Platform::Element element;
    int pid = 0;
    std::optional<std::string> role;
    std::optional<Platform::Rect> frame;
};

// The field itself, or one in its place: the same process and role (both absent counts as the
// same), and both frames readable and equal.
bool sameFieldFocused(const Watched& field) {
    auto focused = AX::focusedElement();
    if (!focused) return false;
    if (*focused == field.element) return true;
    if (AX::pid(*focused) != field.pid) return false;
    if (AX::string(*focused, "AXRole") != field.role) return false;
    auto now = FocusReads::readableFrame(*focused);
    return now && field.frame && *now == *field.frame;
}

struct Found {
    Platform::Element field;
    int pid = 0;
};

// Safari's address bar after Command+L, nothing typed into it; absent with the report's line.
std::optional<Found> addressBar(std::string& report) {
    auto table = LiveLab::targets();
    if (auto safari = table.find("safari"); safari != table.end() && safari->second.open)
        safari->second.open();
    Platform::sleepFor(seconds(3));
    auto pid = runningPid(safariBundle);
    if (!pid) {
        report += "FAIL: Safari not running\n";
        return std::nullopt;
    }
    Platform::workspace().activate(*pid);
    Platform::sleepFor(seconds(0.6));
    // Command+L in another application would act there.
    if (!FocusReads::command('l', lKeyCode, FocusReads::frontmostIs(safariBundle), safariBundle)) {
        report += "FAIL: Safari not frontmost, Cmd+L not posted\n";
        return std::nullopt;
    }
    Platform::sleepFor(seconds(0.8));
    auto focused = AX::focusedElement();
    if (!focused) {
        report += "FAIL: no focused element after Cmd+L\n";
        return std::nullopt;
    }
    return Found{*focused, *pid};
}

// A target's field holding "hello" with the caret after it; absent with the report's line.
std::optional<Found> targetField(const std::string& key, std::string& report) {
    auto table = LiveLab::targets();
    auto target = table.find(key);
    if (target == table.end()) {
        report += "unknown target " + key + "\n";
        return std::nullopt;
    }
    auto input = LiveLab::focusInput(target->second);
    if (!input) {
        report += "FAIL: could not find a text input in " + target->second.name + "\n";
        return std::nullopt;
    }
    Platform::workspace().activate(input->pid);
    Platform::sleepFor(seconds(0.4));
    Platform::accessibility().setAttribute(input->element, "AXValue", std::string("hello"));
    AX::setRange(input->element, 5, 0, std::string("hello"));
    return Found{input->element, input->pid};
}

} // namespace

namespace LeaveFieldRules {

std::vector<std::int64_t> learned(const std::string& key) {
    const std::vector<std::int64_t> none{0, 0};
    auto stored = Prefs::shared()[Settings::escLearned];
    if (!stored || !stored->is_object() || !stored->contains(key)) return none;
    const auto& entry = stored->at(key);
    if (!entry.is_array()) return none;
    std::vector<std::int64_t> outcome;
    for (auto& number : entry) {
        if (!number.is_number_integer()) return none;
        constexpr auto most = std::numeric_limits<std::int64_t>::max();
        bool past = number.is_number_unsigned() && number.get<std::uint64_t>() > std::uint64_t(most);
        outcome.push_back(past ? most : number.get<std::int64_t>());
    }
    return outcome;
}

std::string written(const std::vector<std::int64_t>& outcome) {
    std::string text = "[";
    for (std::size_t i = 0; i < outcome.size(); ++i)
        text += (i ? ", " : "") + std::to_string(outcome[i]);
    return text + "]";
}

std::string verdict(const std::string& key, const Observed& observed) {
    auto timesLeft = [](const std::vector<std::int64_t>& outcome) {
        return outcome.empty() ? 0 : outcome[0];
    };
    bool changed = observed.after != observed.before;
    if (observed.leaves) {
        bool pass = observed.hintAfterFirst && changed;
        return std::string(pass ? "PASS " : "FAIL ") + key +
               ": hint shown, real Esc delivered, outcome learned (" +
               (timesLeft(observed.after) > timesLeft(observed.before) ? "leaves" : "stays") + ")";
    }
    bool pass = !observed.hintAfterFirst && !changed && observed.modeAfterSecond == "normal" &&
                observed.sameFieldFocused;
    return std::string(pass ? "PASS " : "FAIL ") + key + ": no hint, Esc ignored in Normal mode";
}

} // namespace LeaveFieldRules

std::string LiveLab::leaveFieldTest(const std::string& key) {
    std::string report = "esc behaviour test: " + key + "\n";
    if (!Platform::accessibility().isProcessTrusted() || !LabEngine::running()) {
        report += "FAIL: app not trusted or tap not running\n";
        return report;
    }
    auto found = key == "safari-url" ? addressBar(report) : targetField(key, report);
    if (!found) return report;

    auto decision = EscLearning::decision(found->field);
    report += "context key: " + decision.key + "\n";
    report += std::string("prior: ") + (decision.prior ? "leaves" : "stays") +
              ", decision: " + (decision.leaves ? "leaves" : "stays") + "\n";
    LeaveFieldRules::Observed observed;
    observed.leaves = decision.leaves;
    observed.before = LeaveFieldRules::learned(decision.key);
    Watched field{found->field, found->pid, AX::string(found->field, "AXRole"),
                FocusReads::readableFrame(found->field)};

    if (auto* vim = LabEngine::vim()) vim->resetForTesting();
    Platform::sleepFor(seconds(0.4));
    // The Esc presses are what is measured: they go out whatever is in front.
    KeyPoster::type("<Esc>", keyDelay);
    Platform::sleepFor(seconds(0.5));
    auto mode = FocusReads::modeName();
    observed.hintAfterFirst = FocusReads::hintShown();
    report += "after first Esc: mode=" + mode + " hint=" + yesNo(observed.hintAfterFirst) + "\n";

    KeyPoster::type("<Esc>", keyDelay);
    Platform::sleepFor(seconds(0.8));
    observed.modeAfterSecond = FocusReads::modeName();
    observed.after = LeaveFieldRules::learned(decision.key);
    observed.sameFieldFocused = sameFieldFocused(field);
    report += "after second Esc: mode=" + observed.modeAfterSecond +
              " sameFieldFocused=" + yesNo(observed.sameFieldFocused) + " learned " +
              LeaveFieldRules::written(observed.before) + " -> " + LeaveFieldRules::written(observed.after) +
              "\n";
    report += LeaveFieldRules::verdict(key, observed) + "\n";
    return report;
}

} // namespace Kestrova
