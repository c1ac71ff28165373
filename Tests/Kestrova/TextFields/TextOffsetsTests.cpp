// The write-back's bookkeeping on large fields: the offsets carried over edits, the changed span
// taken from the engine's change record, and the field after many keys, for texts with surrogate
// pairs, clusters of several code points and CRLF line ends.

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextOffsets.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "KsVim/VimEngine.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace Kestrova;
using namespace Platform::Sim;

namespace {

// Pieces whose characters differ in UTF-16 and UTF-8 width: ASCII, a two-unit emoji, a family
// joined into one character, an accented letter of two code points, CJK, a CRLF line end.
const std::vector<std::string> pieces = {
    "a",    "b ", "\U0001F98A", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "e\u0301", "\u6F22",
    "\r\n", "\n", "xyz"};

std::string randomText(std::mt19937& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += pieces[random() % pieces.size()];
    return out;
}

// The offsets as a fresh walk finds them.
void expectOffsetsOf(const TextOffsets& offsets, const KsVim::Text& text) {
    Utf16Map map(text);
    ASSERT_EQ(offsets.count(), text.count());
    std::int64_t bytes = 0;
    for (KsVim::Index i = 0; i <= text.count(); ++i) {
        ASSERT_EQ(offsets.units(i), map.offsets[static_cast<std::size_t>(i)]) << i;
        ASSERT_EQ(offsets.bytes(i), bytes) << i;
        if (i < text.count()) bytes += static_cast<std::int64_t>(text.at(i).utf8Length());
    }
    for (std::int64_t unit = -1; unit <= map.offsets.back() + 1; ++unit)
        ASSERT_EQ(offsets.charIndex(unit), map.charIndex(unit)) << unit;
}

TEST(TextOffsets, CarriedOverManyEditsTheyAreTheOnesAFreshWalkFinds) {
    std::mt19937 random(30);
    KsVim::Text text(randomText(random, 3000));
    TextOffsets offsets(text);
    expectOffsetsOf(offsets, text);
    for (int edit = 0; edit < 300; ++edit) {
        auto before = text;
        auto count = text.count();
        auto from = count ? static_cast<KsVim::Index>(random() % (count + 1)) : 0;
        auto to = std::min(count, from + static_cast<KsVim::Index>(random() % 40));
        // Edits large and small, in one place and anywhere, down to an empty text and back.
        auto inserted = edit % 50 == 49 ? std::string() : randomText(random, static_cast<int>(random() % 8));
        if (edit == 150) {
            from = 0;
            to = count;
        }
        text.replaceRange(from, to, KsVim::Text(inserted));
        auto change = before.changeTo(text);
        if (!change) continue;
        offsets.update(text, *change);
        if (edit % 25 == 0 || edit == 150 || edit == 151) expectOffsetsOf(offsets, text);
    }
    expectOffsetsOf(offsets, text);
}

// The span a key changed, from the change record, is where a comparison of both texts finds it:
// in the old text's units and bytes, never inside a character.
TEST(TextOffsets, TheChangedSpanIsTheEditInTheOldTextsUnitsAndBytes) {
    KsVim::VimEngine engine(
        "e\u0301t\u00E9 \U0001F98A fox\r\njumps \U0001F468\u200D\U0001F469\u200D\U0001F467 over", 0);
    for (auto keys : {"x", "w", "dw", "$", "x", "0", "j", "D", "u", "3l", "r\u00E9", "P", "J", "~"}) {
        auto before = engine.text;
        auto old = engine.textString();
        engine.feed(keys);
        auto span = TextBridge::changedSpan(before, engine.text);
        auto now = engine.textString();
        if (old == now) {
            EXPECT_FALSE(span) << keys;
            continue;
        }
        ASSERT_TRUE(span) << keys;
        // Splicing the replacement into the old bytes gives the new text.
        auto spliced = old.substr(0, span->fromBytes) + engine.text.str(span->from, span->afterEnd) +
                       old.substr(span->endBytes);
        EXPECT_EQ(spliced, now) << keys;
        auto units = Platform::toUtf16(old.substr(0, span->fromBytes));
        EXPECT_EQ(span->fromUnits, static_cast<std::int64_t>(units.size())) << keys;
        EXPECT_EQ(
            span->endUnits - span->fromUnits,
            static_cast<std::int64_t>(
                Platform::toUtf16(old.substr(span->fromBytes, span->endBytes - span->fromBytes)).size()))
            << keys;
    }
}

KeyInput key(std::uint16_t code, const std::string& characters, std::uint64_t flags = 0) {
    return KeyInput(code, flags, characters, characters);
}

// Many Normal-mode keys on a field of graphemes and CRLF line ends: after every one the field holds
// exactly the engine's text, and a change the application makes behind the program's back is
// found and taken in, never written over.
TEST(TextOffsets, AfterManyEditsTheFieldHoldsTheEnginesTextAndAChangeBehindOurBackIsCaught) {
    namespace KeyCode = Platform::KeyCode;
    Simulation sim;
    std::mt19937 random(7);
    auto start = randomText(random, 400);
    auto app = Fixtures::textEdit(sim.desktop, start);
    Layout::rebuild();
    auto controller = std::make_shared<VimController>();
    ASSERT_TRUE(controller->handle(key(KeyCode::escape, "\x1b")));
    const std::vector<KeyInput> keys = {
        key(KeyCode::x, "x"), key(KeyCode::p, "P", Platform::EventFlags::shift),
        key(KeyCode::l, "l"), key(KeyCode::w, "w"),
        key(KeyCode::j, "j"), key(KeyCode::x, "x"),
        key(KeyCode::p, "p"), key(KeyCode::b, "b"),
        key(KeyCode::k, "k"), key(KeyCode::digit0, "0")};
    auto shown = [&] { return Platform::toUtf8(sim.desktop.text(app.textArea)->value); };
    for (int round = 0; round < 150; ++round) {
        ASSERT_TRUE(controller->handle(keys[random() % keys.size()]));
        sim.runFor(Platform::milliseconds(1));
        auto view = controller->engineView(Platform::seconds(1));
        ASSERT_TRUE(view);
        ASSERT_EQ(shown(), view->text) << "after key " << round;
        if (round == 75) {
            // The application changes the field itself: the next key starts from its text.
            auto value = sim.desktop.text(app.textArea)->value;
            sim.desktop.setText(app.textArea, u"\U0001F98A\r\n" + value, 0);
        }
    }
    auto view = controller->engineView(Platform::seconds(1));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->text.starts_with("\U0001F98A")) << "the application's change was kept";
}

} // namespace
