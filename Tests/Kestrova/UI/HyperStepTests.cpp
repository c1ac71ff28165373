// The Hyper key step's rules: the Esc row's key names, and what each key-down makes of a
// recording shortcut field with Hyper on or off, with and without Include Shift.

#include "Kestrova/UI/Onboarding/HyperStep.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::HyperStep::Recorded;
namespace Code = Platform::KeyCode;
namespace Flag = Platform::EventFlags;

TEST(HyperStepEscKeyName, ByItsOwnTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"space", "Space"}, {"return", "↩"}, {"tab", "⇥"}, {"delete", "⌫"},
        {"j", "J"},         {"f5", "F5"},    {"f1", "F1"},  {"left", "LEFT"},
    };
    for (auto& [key, shown] : cases)
        EXPECT_EQ(UI::HyperStep::escKeyName(key), shown) << key;
}

TEST(HyperStepRecordKey, EachKeyDownWithHyperOnAndOff) {
    struct Case {
        const char* name;
        std::uint16_t code;
        std::uint64_t flags;
        bool hyperOn, includeShift;
        Recorded outcome;
    };
    using Kind = Recorded::Kind;
    const Case cases[] = {
        {"hyper: held modifiers are Hyper's", Code::k, Flag::command | Flag::option, true, false,
         {Kind::value, "ctrl+opt+cmd+k"}},
        {"hyper: Shift held adds it", Code::k, Flag::shift, true, false, {Kind::value, "ctrl+opt+cmd+shift+k"}},
        {"hyper with Shift: K alone", Code::k, 0, true, true, {Kind::value, "ctrl+opt+cmd+shift+k"}},
        {"hyper with Shift: Shift held, no second shift", Code::k, Flag::shift, true, true,
         {Kind::value, "ctrl+opt+cmd+shift+k"}},
        {"plain: K alone goes on recording", Code::k, 0, false, false, {Kind::ignored, {}}},
        {"plain: Control and Shift", Code::k, Flag::control | Flag::shift, false, false,
         {Kind::value, "ctrl+shift+k"}},
        {"plain: Shift alone is enough", Code::k, Flag::shift, false, false, {Kind::value, "shift+k"}},
        {"plain: every modifier in order", Code::j, Flag::shift | Flag::command | Flag::option | Flag::control,
         false, false, {Kind::value, "ctrl+opt+cmd+shift+j"}},
        {"a keypad key has no name", Code::keypad5, Flag::command | Flag::numericPad, false, false, {Kind::ignored, {}}},
        {"F7 has no name", Code::f7, Flag::command, true, false, {Kind::ignored, {}}},
        {"Esc stops", Code::escape, 0, true, false, {Kind::stop, {}}},
        {"Esc with modifiers stops too", Code::escape, Flag::command, false, false, {Kind::stop, {}}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UI::HyperStep::recordKey(row.code, row.flags, row.hyperOn, row.includeShift), row.outcome);
    }
}

} // namespace
} // namespace Kestrova::Testing
