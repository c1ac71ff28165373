// How many accessibility requests a key costs once the field is known, per editor family and key
// kind, counted from the simulated desktop's request record: hardware keys through the real tap.
// Only the key's own work counts (the tap, the key work and the edit barrier); the focus watcher
// and the monitor ask on their own queues on their own schedule.

#include "LogLines.hpp"
#include "ShellWiring.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace Kestrova;
using namespace Platform::Sim;
using Platform::Element;
using Platform::milliseconds;
namespace KeyCode = Platform::KeyCode;

namespace {

bool keyWork(const RequestRecord& record) {
    return record.thread == "kestrova.tap" || record.thread == "kestrova.keywork" ||
           record.thread == "kestrova.editbarrier";
}

struct Budgets {
    std::optional<int> motion, edit, insertLetter, esc;
};

// A family's field in front: the element, and the text it shows (a page: its blocks joined).
struct Opened {
    Element field;
    std::function<std::string()> shown;
};

struct FamilyCase {
    const char* name;
    // Puts the family's field in front, focused, holding `text` with the caret at its end.
    std::function<Opened(Desktop&, const std::string&)> open;
    Budgets budgets;
};

void PrintTo(const FamilyCase& row, std::ostream* out) {
    *out << row.name;
}

struct RequestBudget : testing::TestWithParam<FamilyCase> {
    Simulation sim;
    ShellWiring wiring;

    void SetUp() override {
        Platform::Files::remove(Log::url());
        Layout::rebuild();
    }
    void startTap() {
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }
    // The key's requests, from its press until everything it started has settled.
    int cost(const std::function<void()>& press) {
        sim.desktop.clearRequestRecord();
        press();
        // Until the key's work is done, behind the edit barrier too.
        sim.runUntil(
            [&] {
                return sim.desktop.pendingEvents() == 0 && !EditBarrier::active() &&
                       Engine::shared().vim().handlingForTesting() == 0;
            },
            Platform::seconds(30));
        sim.settle(milliseconds(300));
        int count = 0;
        for (auto& record : sim.desktop.requestRecord())
            if (keyWork(record)) ++count;
        return count;
    }
    int letter(char c) {
        return cost([&] { ASSERT_TRUE(sim.keyboard.type(std::string(1, c))); });
    }
    int esc() {
        return cost([&] { sim.keyboard.press(KeyCode::escape); });
    }
};

TEST_P(RequestBudget, KeyKindsStayWithinTheirFamilysBudget) {
    auto& row = GetParam();
    auto opened = row.open(sim.desktop, "one two three\nfour five six");
    startTap();
    // Insert mode: the first letter brings the field in, the second is steady state.
    letter('a');
    auto insertLetter = letter('b');
    auto escape = esc();
    // Warm: the first motion and edit after Esc learn what the field does with a write.
    letter('h');
    letter('x');
    auto motion = letter('h');
    auto edit = letter('x');
    RecordProperty("motion", motion);
    RecordProperty("edit", edit);
    RecordProperty("insertLetter", insertLetter);
    RecordProperty("esc", escape);
    std::cout << "[requests] " << row.name << ": motion " << motion << ", edit " << edit << ", Insert letter "
              << insertLetter << ", Esc " << escape << "\n";
    auto& budget = row.budgets;
    if (budget.motion) {
        EXPECT_LE(motion, *budget.motion);
    }
    if (budget.edit) {
        EXPECT_LE(edit, *budget.edit);
    }
    if (budget.insertLetter) {
        EXPECT_LE(insertLetter, *budget.insertLetter);
    }
    if (budget.esc) {
        EXPECT_LE(escape, *budget.esc);
    }
    // Whatever it cost, the keys did what Vim does: "ab" went in at the end, Esc stepped back onto
    // "b", h onto "a", x took it, h onto "x", x took that. (A Mail body keeps its own final line
    // break.)
    auto shown = opened.shown();
    if (shown.ends_with("\n")) shown.pop_back();
    EXPECT_EQ(shown, "one two three\nfour five sib");
    for (auto& line : logLines()) EXPECT_EQ(line.find("event tap disabled"), std::string::npos) << line;
}

Opened shownAsValue(Desktop& desktop, Element field) {
    return {field, [&desktop, field] { return Platform::toUtf8(desktop.text(field)->value); }};
}

Element textEditField(Desktop& desktop, const std::string& text, ApplicationKnobs knobs = {}) {
    auto app = Fixtures::textEdit(desktop, "", knobs);
    desktop.focus(app.textArea);
    desktop.setText(app.textArea, Platform::toUtf16(text), static_cast<long long>(Platform::toUtf16(text).size()));
    return app.textArea;
}

Opened nativeField(Desktop& desktop, const std::string& text) {
    return shownAsValue(desktop, textEditField(desktop, text));
}

Opened richEditor(Desktop& desktop, const std::string& text) {
    return shownAsValue(desktop, Fixtures::chromiumEditor(desktop, text).editor);
}

// The same text at the end of an editor of 300 paragraphs: the caret's block is one of many, and
// a key costs what it costs in a short editor. The text shown is what follows the untouched ones.
Opened longRichEditor(Desktop& desktop, const std::string& text) {
    std::string before;
    for (int line = 0; line < 298; ++line)
        before += "paragraph " + std::to_string(line) + "\n";
    auto editor = Fixtures::chromiumEditor(desktop, before + text).editor;
    return {editor, [&desktop, editor, before] {
                auto value = Platform::toUtf8(desktop.text(editor)->value);
                return value.starts_with(before) ? value.substr(before.size()) : value;
            }};
}

Opened mailBody(Desktop& desktop, const std::string& text) {
    auto mail = Fixtures::mailCompose(desktop, text);
    desktop.focus(mail.body);
    return shownAsValue(desktop, mail.body);
}

// A page of blocks, one per line, the caret at the end of the last.
Opened blockPage(Desktop& desktop, const std::string& text) {
    std::vector<std::string> blocks;
    for (std::size_t at = 0;;) {
        auto end = text.find('\n', at);
        blocks.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    auto page = Fixtures::notionPage(desktop, blocks, blocks.size() - 1,
                                     static_cast<long long>(Platform::toUtf16(blocks.back()).size()));
    auto focused = Fixtures::pageBlocks(desktop, page)[blocks.size() - 1];
    return {focused, [&desktop, page] {
                std::string joined;
                for (auto& block : Fixtures::pageTexts(desktop, page))
                    joined += (joined.empty() ? "" : "\n") + block;
                return joined;
            }};
}

INSTANTIATE_TEST_SUITE_P(Families, RequestBudget,
                         testing::Values(FamilyCase{"native", nativeField, {3, 4, 0, 4}},
                                         FamilyCase{"rich editor", richEditor, {8, 8, {}, {}}},
                                         FamilyCase{
                                             "rich editor of 300 blocks", longRichEditor, {8, 8, {}, {}}},
                                         FamilyCase{"Mail body", mailBody, {8, 8, {}, {}}},
                                         FamilyCase{"block page", blockPage, {6, {}, {}, {}}}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

} // namespace

namespace {

// From the press until the key's work is over (its last request answered), in virtual time, with
// the application answering each request in 1 ms. The indicator's placement, asked on the main
// queue, holds no key and is not part of it.
TEST(KeySettle, AnXInANativeFieldSettlesWithinEightMilliseconds) {
    Simulation sim;
    ShellWiring wiring;
    Platform::Files::remove(Log::url());
    Layout::rebuild();
    auto field = textEditField(sim.desktop, "one two three");
    Engine::shared().start();
    sim.runFor(milliseconds(1));
    ASSERT_TRUE(sim.keyboard.type("a"));
    sim.keyboard.press(KeyCode::escape);
    ASSERT_TRUE(sim.keyboard.type("hx"));
    sim.settle(milliseconds(700)); // past the warm-up's checks
    sim.desktop.clearRequestRecord();
    auto pressed = Platform::Clock::now();
    ASSERT_TRUE(sim.keyboard.type("x"));
    sim.settle(milliseconds(300));
    EXPECT_EQ(Platform::toUtf8(sim.desktop.text(field)->value), "one two thre");
    auto last = pressed;
    for (auto& record : sim.desktop.requestRecord())
        if (keyWork(record)) last = std::max(last, record.at + milliseconds(1));
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(last - pressed);
    RecordProperty("settleMicroseconds", static_cast<int>(took.count()));
    std::cout << "[settle] native x: " << took.count() << " us\n";
    EXPECT_LE(took, milliseconds(8));
}

// A Normal key in a two-paragraph rich editor whose page answers each request in 10 ms, from the
// press until its work is over, motion and edit alike: a handful of requests, no event tap
// switched off.
TEST(KeySettle, ANormalKeyInARichEditorAtTenMillisecondsARequestSettlesWithin120Milliseconds) {
    Simulation sim;
    ShellWiring wiring;
    Platform::Files::remove(Log::url());
    Layout::rebuild();
    ApplicationKnobs slow;
    slow.accessibilityLatency = milliseconds(10);
    auto editor = Fixtures::chromiumEditor(sim.desktop, "one two three\nfour five six", slow).editor;
    Engine::shared().start();
    sim.runFor(milliseconds(1));
    ASSERT_TRUE(sim.keyboard.type("a"));
    sim.keyboard.press(KeyCode::escape);
    ASSERT_TRUE(sim.keyboard.type("hx"));
    sim.settle(milliseconds(700));
    for (const char* key : {"h", "x"}) {
        sim.desktop.clearRequestRecord();
        auto pressed = Platform::Clock::now();
        ASSERT_TRUE(sim.keyboard.type(key));
        sim.settle(milliseconds(700));
        auto last = pressed;
        for (auto& record : sim.desktop.requestRecord())
            if (keyWork(record)) last = std::max(last, record.at + milliseconds(10));
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(last - pressed);
        std::cout << "[settle] rich editor " << key << ": " << took.count() << " ms\n";
        EXPECT_LE(took, milliseconds(120)) << key;
    }
    EXPECT_EQ(Platform::toUtf8(sim.desktop.text(editor)->value), "one two three\nfour five sa");
    for (auto& line : logLines())
        EXPECT_EQ(line.find("event tap disabled"), std::string::npos) << line;
}

} // namespace
