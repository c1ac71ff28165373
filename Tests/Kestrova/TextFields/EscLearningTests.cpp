// Esc learning: an Esc let through to the application is checked 0.2 s later, and whether the
// focus left the field is counted per field kind in the "escLearned" record.

#include "Rows.hpp"
#include "LogLines.hpp"
#include "TextFieldSession.hpp"

#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Defaults.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
using Platform::milliseconds;

namespace {

// Written out in full, so a change in how the keys are put together shows up as a failing
// comparison.
const char* const areaKey = "com.apple.TextEdit|AXTextArea|-|multi|native";
const char* const fieldKey = "com.apple.TextEdit|AXTextField|-|single|native";

struct EscLearningScenario : TextFieldSession {
    // An absent record comes back as JSON null, which the tests use to tell "nothing stored" from
    // an empty record.
    nlohmann::json record() { return Prefs::shared()[Settings::escLearned].value_or(nullptr); }
    void onEscape(EscapeKey behaviour) {
        auto knobs = sim.desktop.knobs(app.pid);
        knobs.onEscape = behaviour;
        sim.desktop.setKnobs(app.pid, knobs);
    }
    std::vector<std::string> escLines() {
        auto lines = logLines();
        // Searching backwards from position 0 can match just at the start, so this keeps the lines
        // that begin with "esc-learn".
        std::erase_if(lines, [](const std::string& line) { return line.rfind("esc-learn", 0) != 0; });
        return lines;
    }
};

struct OutcomeCase {
    const char* name;
    EscapeKey behaviour;
    bool field; // the single-line field, else the text area
    const char* strategy;
    std::string key;
    // The first number counts the times the focus left the field, the second the times it stayed:
    // result=leaves goes with {1, 0}.
    nlohmann::json counts;
    // Compared whole. The rows expect prior=yes for the single-line field and prior=no for the
    // text area.
    std::string line;
};

using TestSupport::PrintTo; // the rows print by name

// clang-format off: one row per line reads as a table
const OutcomeCase outcomeCases[] = {
    {"DialogClosesOnEsc", EscapeKey::ClosesWindow, true, "auto", fieldKey, {1, 0},
     std::string("esc-learn key=") + fieldKey + " result=leaves prior=yes"},
    {"FieldKeepsTheFocus", EscapeKey::Ignored, false, "auto", areaKey, {0, 1},
     std::string("esc-learn key=") + areaKey + " result=stays prior=no"},
    {"FieldReplacedBySameFrameElement", EscapeKey::ReplacesField, true, "auto", fieldKey, {0, 1},
     std::string("esc-learn key=") + fieldKey + " result=stays prior=yes"},
    // The keyboard strategy lets its Normal-mode Esc through too.
    {"KeyboardStrategyField", EscapeKey::ClosesWindow, false, "keyboard", areaKey, {1, 0},
     std::string("esc-learn key=") + areaKey + " result=leaves prior=no"},
};
// clang-format on

class EscOutcome : public EscLearningScenario, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(EscOutcome, TheOutcomeIsCountedAndLogged) {
    auto& row = GetParam();
    set("appStrategies", {{"com.apple.TextEdit", row.strategy}});
    // The behaviour has to be in place before the keys, as the application acts on the Esc while
    // they settle.
    onEscape(row.behaviour);
    start(row.field ? app.field : app.textArea, "abc", 3);
    // The first Esc is taken to go from Insert to Normal mode. The second is let through, and that
    // one starts the check.
    keys("\x1b\x1b");
    EXPECT_TRUE(record().is_null()) << "nothing before the check";
    // Goes past the 0.2 s delay by 50 ms, so the check has run when the record is read.
    sim.runFor(milliseconds(250));
    // Braces holding pairs that begin with a string make a JSON object, so this is one key with an
    // array of two counts. Comparing the whole record also rules out extra entries.
    EXPECT_EQ(record(), nlohmann::json({{row.key, row.counts}}));
    EXPECT_EQ(escLines(), std::vector<std::string>{row.line});
}

INSTANTIATE_TEST_SUITE_P(Fields, EscOutcome, testing::ValuesIn(outcomeCases),
                         [](auto& info) { return std::string(info.param.name); });

TEST_F(EscLearningScenario, EachEscIsCheckedAgainstItsOwnField) {
    start(app.textArea, "abc", 3);
    keys("\x1b\x1b");
    sim.runFor(milliseconds(250));
    // The field is in Normal mode by now, so a single Esc is enough to be let through and counted.
    // Together with the earlier one that makes two stays and no leaves.
    keys("\x1b");
    sim.runFor(milliseconds(250));
    EXPECT_EQ(record(), nlohmann::json({{areaKey, {0, 2}}}));
}

TEST_F(EscLearningScenario, APasswordFieldLeavesNoRecord) {
    for (auto form : {Fixtures::PasswordForm::SecureRole, Fixtures::PasswordForm::SecureSubrole}) {
        // Secure input is off, so the tap does see these Escs, and the missing record is not just
        // a result of hidden keys.
        auto login = Fixtures::loginForm(sim.desktop, form, Fixtures::SecureInput::Off);
        keys("\x1b\x1b");
        sim.runFor(milliseconds(250));
        // The first form is gone before the second opens, so the next keys cannot reach it.
        sim.desktop.terminate(login.pid);
    }
    EXPECT_TRUE(record().is_null());
    EXPECT_TRUE(escLines().empty());
}

// The record as something else may have left it: entries of another shape are reset, the good
// ones keep their counts, and counts stop at the largest number.
TEST_F(EscLearningScenario, AMalformedEntryIsResetAndTheOthersKeepTheirCounts) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    struct Row {
        const char* name;
        nlohmann::json stored;
        nlohmann::json expected; // after one "stays" outcome for "k"
    };
    // clang-format off
    const Row rows[] = {
        {"missing", nullptr, {{"k", {0, 1}}}},
        {"not a dictionary", "corrupt", {{"k", {0, 1}}}},
        {"existing entry keeps its other count", {{"k", {4, 2}}}, {{"k", {4, 3}}}},
        {"bad entries beside a good one",
         {{"good", {3, 4}}, {"short", {1}}, {"long", {1, 2, 3}}, {"text", "x"}, {"negative", {-1, 2}},
          {"fraction", {1.5, 2}}},
         {{"good", {3, 4}}, {"short", {0, 0}}, {"long", {0, 0}}, {"text", {0, 0}}, {"negative", {0, 0}},
          {"fraction", {0, 0}}, {"k", {0, 1}}}},
        {"a bad entry for the key itself starts again", {{"k", "x"}}, {{"k", {0, 1}}}},
        {"counts saturate", {{"k", {1, most}}}, {{"k", {1, most}}}},
    };
    // clang-format on
    auto& vim = Engine::shared().vim();
    for (auto& row : rows) {
        // A null row stands for a key that is absent, not for a stored null. Either branch
        // replaces what the row before left, so the rows do not depend on their order.
        if (row.stored.is_null())
            Prefs::shared().remove(Settings::escLearned);
        else
            Prefs::shared().set(Settings::escLearned, row.stored);
        // Calls the counter directly, with no field or delay. False means the focus stayed, so the
        // second count rises: {4, 2} becomes {4, 3}. At the largest number it stays put instead of
        // wrapping to a negative one.
        vim.escLearning().record("k", false);
        EXPECT_EQ(record(), row.expected) << row.name;
    }
}

TEST_F(EscLearningScenario, ABadEntryBesideGoodOnesThroughTheKeys) {
    set("escLearned", {{"com.example.Notes|AXTextArea|-|multi|native", {5, 1}}, {areaKey, {7}}});
    start(app.textArea, "abc", 3);
    keys("\x1b\x1b");
    sim.runFor(milliseconds(250));
    EXPECT_EQ(record(),
              nlohmann::json({{"com.example.Notes|AXTextArea|-|multi|native", {5, 1}}, {areaKey, {0, 1}}}));
}

} // namespace
