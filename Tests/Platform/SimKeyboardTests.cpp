/*
 * Key presses go through the simulated keyboard into a text edit fixture, and the tests check the
 * characters that come out. One reads the characters carried by the delivered events; the others
 * select a layout, type, settle and compare the resulting text.
 */
#include "Platform/InputSources.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Sim;

TEST(SimKeyboard, KeysWithoutCharactersReportTheSystemsFunctionKeyCodes) {
    Simulation sim;
    Fixtures::textEdit(sim.desktop);
    const std::pair<std::uint16_t, char16_t> keys[] = {
        {KeyCode::left, 0xF702},    {KeyCode::up, 0xF700},   {KeyCode::f1, 0xF704},
        {KeyCode::f5, 0xF708},      {KeyCode::home, 0xF729}, {KeyCode::forwardDelete, 0xF728},
        {KeyCode::deleteKey, 0x7F},
    };
    for (auto [code, reported] : keys)
        sim.keyboard.press(code);
    sim.settle();
    std::vector<std::u16string> seen;
    for (auto& delivered : sim.desktop.delivered())
        if (delivered.event.type() == EventType::KeyDown) seen.push_back(delivered.event.unicodeString());
    // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(seen.size(), std::size(keys));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], std::u16string(1, keys[i].second)) << keys[i].first;
}

TEST(SimKeyboard, TypesThroughEveryFixtureLayout) {
    const std::pair<const char*, const char*> layouts[] = {
        {"com.apple.keylayout.French", "azerty@1"},
        {"com.apple.keylayout.Dvorak", "aoeu',."},
        {"com.apple.keylayout.Russian", "привет"},
        {"com.apple.keylayout.German", "z@\\"},
    };
    for (auto [identifier, text] : layouts) {
        // A new simulation for each layout starts with an empty text area and no layout left over
        // from the last round.
        Simulation sim;
        auto app = Fixtures::textEdit(sim.desktop);
        ASSERT_TRUE(inputSources().select(identifier));
        EXPECT_TRUE(sim.keyboard.type(text)) << identifier;
        sim.settle();
        EXPECT_EQ(toUtf8(sim.desktop.text(app.textArea)->value), text) << identifier;
    }
}

TEST(SimKeyboard, FrenchDeadCircumflexCombines) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop);
    inputSources().select("com.apple.keylayout.French");
    sim.keyboard.press(33); // dead ^
    sim.keyboard.press(14); // e
    // The first circumflex waited for the "e" and joined it as "ê". This one is followed by a
    // space, which releases the accent by itself, so the text ends in "^" with no space.
    sim.keyboard.press(33);
    sim.keyboard.press(KeyCode::space);
    sim.settle();
    EXPECT_EQ(toUtf8(sim.desktop.text(app.textArea)->value), "ê^");
}
