/*
 * Checks the table that leads from island text to mode and from mode to file word, then follows
 * publications from ModeDisplay to the island, the mode file and the input source. The second test
 * works on shared state under a simulated clock, so it resets the file and input source sides
 * first and runs the clock after each publish before reading results. Its steps depend on their
 * order: what the first publication writes is what the second must leave alone.
 */
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/Indicator/ModeFile.hpp"
#include "Kestrova/Keys/InputSourceSwitcher.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using Platform::milliseconds;

TEST(ShownMode, TableTextsAndWordsRoundTrip) {
    for (auto& entry : shownModes) {
        EXPECT_EQ(shownModeOf(entry.islandText), entry.mode) << entry.islandText;
        EXPECT_EQ(fileWord(entry.mode), entry.fileWord);
    }
    EXPECT_EQ(fileWord(ShownMode::visualLine), "visual"); // other processes know no line mode
    EXPECT_EQ(fileWord(ShownMode::normalKeys), "normal");
    // The lookup goes by island text, so a file word finds no mode.
    EXPECT_FALSE(shownModeOf("normal"));
}

// One publication reaches the island, the mode file and the input source together; one without a
// context raises the island alone.
TEST(ModeDisplayPublish, FansTheModeOutAndTheFileAloneSwitchesNothing) {
    Platform::Sim::Simulation sim;
    InputSourceSwitcher::resetForTesting();
    ModeFile::resetForTesting();
    auto path = Platform::Files::join(SelfTest::supportDir(), "mode.json");
    Platform::Files::remove(path);

    ModeDisplay::shared().publish({.mode = ShownMode::visualLine, .detail = "2", .context = "text"});
    sim.runFor(milliseconds(5));
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"visual","context":"text"})");
    EXPECT_EQ(InputSourceSwitcher::lastModeForTesting(), "vim");
    EXPECT_EQ(Island::shared().state().mode, "V-LINE");

    ModeDisplay::shared().publish({.mode = ShownMode::insert});
    sim.runFor(milliseconds(5));
    EXPECT_EQ(Island::shared().state().mode, "INSERT");
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"visual","context":"text"})");
    EXPECT_EQ(InputSourceSwitcher::lastModeForTesting(), "vim");

    ModeDisplay::shared().publish(
        {.mode = ShownMode::insert, .hideIsland = "non-text insert", .context = "nontext"});
    // The hide request is given half a second before expanded is read, and it does not keep the
    // new context from the file or the input source.
    sim.runFor(milliseconds(500));
    EXPECT_FALSE(Island::shared().state().expanded);
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"insert","context":"nontext"})");
    EXPECT_EQ(InputSourceSwitcher::lastModeForTesting(), "insert");
    InputSourceSwitcher::resetForTesting();
}
