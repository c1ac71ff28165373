// Text views of the simulated desktop as applications really behave: scrolled views, clicks,
// undo, applications that answer bounds badly or move the caret after a write, typing at a
// person's pace, and the record of what was asked of each element.

#include "Platform/Accessibility.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Sim;

namespace {

std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    return text;
}

// The {-1, -1} for a missing range can't be mistaken for a real empty one such as {0, 0}, which an
// empty field reports.
Range rangeAttribute(Element element, const char* name) {
    AXValue value;
    accessibility().copyAttribute(element, name, value);
    auto* range = value.get<Range>();
    return range ? *range : Range{-1, -1};
}

// A refused call gives nullopt, which differs from an answer whose rectangle is empty; the
// zero-size test relies on that difference.
std::optional<Rect> boundsFor(Element element, Range range) {
    AXValue value;
    if (accessibility().copyParameterizedAttribute(element, "AXBoundsForRange", range, value) !=
        AXError::Success)
        return std::nullopt;
    return *value.get<Rect>();
}

// The first and last line a view shows.
std::pair<long long, long long> shownLines(Element element, const std::u16string& text) {
    auto visible = rangeAttribute(element, "AXVisibleCharacterRange");
    auto lineOf = [&](long long index) { return std::count(text.begin(), text.begin() + index, u'\n'); };
    return {lineOf(visible.location), lineOf(visible.location + visible.length - 1)};
}

// The click count is set on both the press and the release. Nothing is run here, so callers settle
// before they check the result.
void click(Point at, int clicks = 1) {
    for (auto type : {EventType::LeftMouseDown, EventType::LeftMouseUp}) {
        auto event = Event::mouse(type, at, MouseButton::Left);
        event.setIntegerField(EventField::MouseEventClickState, clicks);
        events().post(TapLocation::HID, event);
    }
}

Point centre(Rect rect) {
    return {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
}

} // namespace

TEST(SimTextBehaviour, ScrolledViewShowsWholeLinesAndFollowsTheCaret) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, numberedLines(40)); // 24 lines fit
    auto text = sim.desktop.text(app.textArea)->value;
    EXPECT_EQ(shownLines(app.textArea, text), (std::pair<long long, long long>{16, 39})); // caret at the end

    sim.desktop.scrollTo(app.textArea, 5);
    EXPECT_EQ(shownLines(app.textArea, text), (std::pair<long long, long long>{5, 28}));
    EXPECT_EQ(sim.desktop.text(app.textArea)->selection(), (Range{static_cast<long long>(text.size()), 0}));

    ASSERT_EQ(accessibility().setAttribute(app.textArea, "AXSelectedTextRange", Range{7, 0}),
              AXError::Success);
    EXPECT_EQ(shownLines(app.textArea, text),
              (std::pair<long long, long long>{1, 24})); // line 1 came into view
    EXPECT_EQ(rangeAttribute(app.field, "AXVisibleCharacterRange"), (Range{0, 0}));

    // Bounds follow the scrolling: the first shown line is at the top of the view.
    sim.desktop.scrollTo(app.textArea, 10);
    // The first shown character is asked for rather than a fixed offset, so this holds for
    // whichever line is on top. Its bounds must start at 182, the top of the text on screen,
    // although ten lines lie above it.
    auto visible = rangeAttribute(app.textArea, "AXVisibleCharacterRange");
    auto top = boundsFor(app.textArea, {visible.location, 1});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->origin.y, 182);
}

TEST(SimTextBehaviour, ZeroSizeBoundsWhenTheApplicationAnswersSo) {
    Simulation sim;
    ApplicationKnobs knobs;
    knobs.zeroSizeBounds = true;
    auto app = Fixtures::textEdit(sim.desktop, "abc", knobs);
    // The call has to succeed with an empty rectangle; a refusal would give nullopt and fail the
    // comparison.
    EXPECT_EQ(boundsFor(app.textArea, {1, 0}), Rect{});
    // Default knobs replace the old ones while the application runs, so the same question to the
    // same element now gets a real answer.
    sim.desktop.setKnobs(app.pid, {});
    auto bounds = boundsFor(app.textArea, {1, 0});
    ASSERT_TRUE(bounds);
    // The range is empty, so its rectangle may have no width; the sum only asks that width and
    // height aren't both zero.
    EXPECT_GT(bounds->size.width + bounds->size.height, 0);
}

TEST(SimTextBehaviour, AClickPutsTheCaretAtTheCharacterClicked) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "one\ntwo 😀 three\n" + numberedLines(30));
    // Starting with the focus in the other field means the first click has to move it to the text
    // area.
    sim.desktop.focus(app.field);
    // The text has 32 lines and the rows aim at the first two, so the view is scrolled to the top
    // to have them on screen.
    sim.desktop.scrollTo(app.textArea, 0);
    // The click lands dx away from the centre of target's bounds, and caret is where the empty
    // selection must then be. Offsets are UTF-16 units: "one\n" takes 0 to 3, "w" is at 5 and the
    // emoji fills 8 and 9, so the place after it is 10.
    struct Row {
        Range target;
        double dx;
        long long caret;
    };
    const Row rows[] = {
        {{5, 1}, -3, 5}, // left half of "w": before it
        {{5, 1}, 3, 6},  // right half: after it
        {{8, 2}, 0, 10}, // the emoji's right half: after both of its units, never between
        {{8, 2}, -5, 8}, // its left edge
        {{0, 1}, -6, 0}, // left of the first character: the line's start
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.target.location);
        auto bounds = *boundsFor(app.textArea, row.target);
        auto at = centre(bounds);
        at.x += row.dx;
        click(at);
        sim.settle();
        EXPECT_EQ(sim.desktop.focusedElement(app.pid), app.textArea);
        EXPECT_EQ(sim.desktop.text(app.textArea)->selection(), (Range{row.caret, 0}));
    }
    // Beyond a line's end: its end; in a scrolled view, the line shown there.
    click({800, 150 + 30 + 2 + 8});
    sim.settle();
    // The click at y = 190 is on the first line, which starts at 182, and far to the right of
    // "one". The caret stops at 3, before the newline, and doesn't slip to the next line.
    EXPECT_EQ(sim.desktop.text(app.textArea)->selection(), (Range{3, 0}));
    sim.desktop.scrollTo(app.textArea, 10);
    click({220 + 4 + 1, 182 + 8});
    sim.settle();
    auto value = sim.desktop.text(app.textArea)->value;
    auto caret = sim.desktop.text(app.textArea)->selection().location;
    EXPECT_EQ(std::count(value.begin(), value.begin() + caret, u'\n'), 10);
}

TEST(SimTextBehaviour, AClickInAWebEditorsParagraphLandsInTheEditor) {
    Simulation sim;
    auto app = Fixtures::chromiumEditor(sim.desktop, "ab\ncde");
    // The caret is parked at 0 so that the position found at the end can only come from the click.
    ASSERT_EQ(accessibility().setAttribute(app.editor, "AXSelectedTextRange", Range{0, 0}), AXError::Success);
    // In "ab\ncde" the newline is at 2 and "d" at 4. A click six to the right of its left edge
    // falls in its right half, so the caret goes after it, to 5.
    auto bounds = *boundsFor(app.editor, {4, 1});
    click({bounds.origin.x + 6, bounds.origin.y + 8});
    sim.settle();
    EXPECT_EQ(sim.desktop.focusedElement(app.pid), app.editor);
    EXPECT_EQ(sim.desktop.text(app.editor)->selection(), (Range{5, 0}));
}

TEST(SimTextBehaviour, AnApplicationMovesTheCaretJustAfterASelectionWrite) {
    Simulation sim;
    ApplicationKnobs knobs;
    // The first number is how many selection writes get moved and the second is the delay before
    // the move. Here one write is affected, 10 ms after it was made.
    knobs.caretDrift = {1, milliseconds(10)};
    auto app = Fixtures::textEdit(sim.desktop, "abcdef", knobs);
    ASSERT_EQ(accessibility().setAttribute(app.textArea, "AXSelectedTextRange", Range{2, 1}),
              AXError::Success);
    EXPECT_EQ(rangeAttribute(app.textArea, "AXSelectedTextRange"), (Range{2, 1}));
    EXPECT_GT(sim.desktop.pendingEvents(), 0u); // a settling test waits for the move
    // Fifteen milliseconds takes the clock past the 10 ms delay. The selection {2, 1} has then
    // collapsed to its end, 2 + 1 = 3.
    sim.runFor(milliseconds(15));
    EXPECT_EQ(rangeAttribute(app.textArea, "AXSelectedTextRange"), (Range{3, 0}));

    // Only the writes the knob names move: the next one stays.
    ASSERT_EQ(accessibility().setAttribute(app.textArea, "AXSelectedTextRange", Range{2, 1}),
              AXError::Success);
    sim.settle();
    EXPECT_EQ(rangeAttribute(app.textArea, "AXSelectedTextRange"), (Range{2, 1}));
}

TEST(SimTextBehaviour, CommandZUndoesTypingAsOneStepAndShiftRedoes) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "x");
    auto value = [&] { return sim.desktop.text(app.textArea)->value; };
    auto commandZ = [&](bool shift) {
        if (shift)
            sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, 6);
        else
            sim.keyboard.chord({ModifierKey::LeftCommand}, 6);
        sim.settle();
    };
    // Starting from "x", the typing gives "xabc", Left puts the caret before "c", "d" makes
    // "xabdc" and Delete brings back "xabc". The arrow key separates "d" from the run "abc", so
    // the two are undone separately.
    sim.keyboard.type("abc");
    sim.keyboard.press(KeyCode::left);
    sim.keyboard.type("d");
    sim.keyboard.press(KeyCode::deleteKey);
    sim.settle();
    EXPECT_EQ(value(), u"xabc");
    // A value written through accessibility is a step that can be undone like typed text; the
    // first Command+Z below takes it back.
    ASSERT_EQ(accessibility().setAttribute(app.textArea, "AXValue", "written"), AXError::Success);

    // Four undos, newest first: the written value, the deletion, the "d", and then "abc" all at
    // once, which leaves the "x" from the start.
    const std::u16string back[] = {u"xabc", u"xabdc", u"xabc", u"x"};
    for (auto& expected : back) {
        commandZ(false);
        EXPECT_EQ(value(), expected);
    }
    commandZ(false); // nothing left to undo
    EXPECT_EQ(value(), u"x");
    EXPECT_EQ(sim.desktop.text(app.textArea)->selection(), (Range{1, 0}));
    commandZ(true);
    EXPECT_EQ(value(), u"xabc");
    // The caret goes to the end of the text first, so the "!" is appended and the final value is
    // "xabc!".
    sim.keyboard.chord({ModifierKey::LeftCommand}, KeyCode::down);
    sim.keyboard.type("!"); // a new edit forgets what was undone
    sim.settle();
    commandZ(true);
    EXPECT_EQ(value(), u"xabc!");
}

TEST(SimHardwareKeyboard, TypesAtAPersonsPaceAndLaterPressesWaitTheirTurn) {
    Simulation sim;
    ApplicationKnobs knobs;
    // Without key latency the times below depend on the typing pace alone: "a" at 0 ms, "B" at 100
    // and "c" at 200.
    knobs.keyLatency = Duration::zero();
    auto app = Fixtures::textEdit(sim.desktop, "", knobs);
    auto value = [&] { return sim.desktop.text(app.textArea)->value; };
    ASSERT_TRUE(sim.keyboard.type("aBc", milliseconds(100)));
    sim.keyboard.press(KeyCode::returnKey);                     // after the typing, not before it
    EXPECT_EQ(events().currentFlags() & EventFlags::shift, 0u); // the Shift for "B" is yet to come
    sim.runFor(milliseconds(50));
    EXPECT_EQ(value(), u"a");
    sim.runFor(milliseconds(100));
    EXPECT_EQ(value(), u"aB");
    EXPECT_GT(sim.desktop.pendingEvents(), 0u);
    // The clock now stands at 50 + 100 + 49 = 199 ms, one short of the last character; the 2 ms
    // that follow carry it to 201.
    sim.runFor(milliseconds(49));
    EXPECT_EQ(value(), u"aB");
    sim.runFor(milliseconds(2)); // the last character and Return come together, 200 ms in
    EXPECT_EQ(value(), u"aBc\n");
    EXPECT_EQ(sim.desktop.pendingEvents(), 0u);
}

TEST(SimAccessibility, EachElementRecordsWhatWasReadWrittenAndAsked) {
    Simulation sim;
    auto app = Fixtures::loginForm(sim.desktop, Fixtures::PasswordForm::SecureSubrole,
                                   Fixtures::SecureInput::HidesKeys);
    auto& ax = accessibility();
    AXValue value;
    ax.copyAttribute(app.password, "AXRole", value);
    ax.copyAttribute(app.password, "AXSubrole", value);
    // Results of these calls are ignored on purpose: the test is about what gets recorded, not
    // what is answered.
    ax.setAttribute(app.password, "AXSelectedTextRange", Range{0, 0});
    ax.copyParameterizedAttribute(app.password, "AXBoundsForRange", Range{0, 0}, value);
    ax.copyAttribute(app.password, "AXNoSuchThing", value); // a refused call is recorded too
    ax.copyAttribute(app.userName, "AXValue", value);
    using enum AttributeAccess;
    // The whole list is compared, so order and kind count as well as names, and the read of the
    // user name field must not appear among the password's.
    EXPECT_EQ(sim.desktop.accesses(app.password),
              (std::vector<AccessRecord>{{Read, "AXRole"},
                                         {Read, "AXSubrole"},
                                         {Write, "AXSelectedTextRange"},
                                         {ParameterizedRead, "AXBoundsForRange"},
                                         {Read, "AXNoSuchThing"}}));
    EXPECT_FALSE(sim.desktop.wasAccessed(app.password, {"AXValue", "AXSelectedText"}));
    // One of the listed names is enough: the user name field was asked for AXValue but never for
    // AXSelectedText. The password field was accessed five times, yet under neither name.
    EXPECT_TRUE(sim.desktop.wasAccessed(app.userName, {"AXValue", "AXSelectedText"}));
}
