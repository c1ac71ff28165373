/*
 * Carries an account's settings and support folder over from the app's former name, once, and
 * checks what is left alone on the way. A run copies missing settings from the former defaults
 * domain to the current one, moves the former folder if there is no current one, and sets a marker
 * that stops later runs. The marker is set even when there was nothing to move or the move failed.
 * Defaults and folders outlast a test, so the fixture resets them before and after.
 */
#include "AgentScenario.hpp"

#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Shell/RenameMigration.hpp"
#include "Kestrova/Support/Prefs.hpp"

#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Kestrova::Testing;
using nlohmann::json;
namespace Files = Platform::Files;

namespace {

struct RenameMigrationTest : testing::Test {
    // Declared first, so it is up before the defaults and the home path below are asked for, and
    // goes down last.
    Platform::Sim::Simulation sim;
    Platform::Defaults& current = Platform::Defaults::standard();
    Platform::Defaults& former = Platform::Defaults::domain(BuildSettings::formerBundleIdentifier);
    std::string support = Files::join(Files::home(), "Library/Application Support");
    std::string formerFolder = Files::join(support, BuildSettings::formerSupportFolderName);
    std::string currentFolder = Files::join(support, "Kestrova");

    // Leaves an empty current folder behind, and that alone is enough to block the move.
    void clean() {
        resetShellFiles();
        Files::remove(former.filePath());
        std::error_code ignored;
        std::filesystem::remove_all(formerFolder, ignored);
        std::filesystem::remove_all(currentFolder, ignored);
        Files::createDirectories(currentFolder); // the support folder is expected to stay made
    }
    RenameMigrationTest() { clean(); }
    ~RenameMigrationTest() override { clean(); }
    // Needed before a run that is meant to move the former folder, since clean() has just made the
    // current one.
    void withoutCurrentFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(currentFolder, ignored);
    }
};

} // namespace

TEST_F(RenameMigrationTest, CopiesOnlyKeysTheUserHasNotSetAndNeverSystemKeys) {
    former.set("hintAlphabet", "qwerty");
    former.set("clickSounds", true);
    former.set("NSWindow Frame Settings", "0 0 100 100");
    former.set("NSNavLastRootDirectory", "~");
    former.set("customThing", json{{"a", 1}});
    // A value set to false still counts as set by the user, so the former true must not replace
    // it.
    current.set("clickSounds", false);
    RenameMigration::run();
    EXPECT_EQ(current.string("hintAlphabet"), "qwerty");
    EXPECT_FALSE(current.boolean("clickSounds"));
    EXPECT_EQ(current.object("customThing"), (json{{"a", 1}}));
    EXPECT_FALSE(current.object("NSWindow Frame Settings"));
    EXPECT_FALSE(current.object("NSNavLastRootDirectory"));
    EXPECT_TRUE(Prefs(current)[Settings::migratedFromBrisvane]);
}

TEST_F(RenameMigrationTest, RunsOncePerAccount) {
    RenameMigration::run(); // nothing to carry over: the marker is set all the same
    EXPECT_TRUE(Prefs(current)[Settings::migratedFromBrisvane]);
    former.set("hintAlphabet", "qwerty");
    // Everything a first run would act on is now in place, a setting to copy and a folder free to
    // move, so only the marker can hold this run back.
    withoutCurrentFolder();
    Files::createDirectories(formerFolder);
    RenameMigration::run();
    EXPECT_FALSE(current.string("hintAlphabet") == "qwerty");
    EXPECT_TRUE(Files::isDirectory(formerFolder));
    EXPECT_FALSE(Files::exists(currentFolder));
}

TEST_F(RenameMigrationTest, MovesTheFormerFolderOnlyWhenNoCurrentOneExists) {
    Files::createDirectories(formerFolder);
    Files::writeAtomically(Files::join(formerFolder, "stats.json"), "{}");
    Files::writeAtomically(Files::join(currentFolder, "mode.json"), "{}");
    RenameMigration::run();
    EXPECT_TRUE(Files::exists(Files::join(formerFolder, "stats.json"))); // never merged or replaced
    EXPECT_FALSE(Files::exists(Files::join(currentFolder, "stats.json")));

    // With the marker still set, the second run would do nothing and the move could not be seen.
    Prefs(current).remove(Settings::migratedFromBrisvane);
    withoutCurrentFolder();
    RenameMigration::run();
    EXPECT_FALSE(Files::exists(formerFolder));
    EXPECT_EQ(Files::read(Files::join(currentFolder, "stats.json")), "{}");
}

TEST_F(RenameMigrationTest, AFailedMoveLeavesBothAsTheyWereAndStillSetsTheMarker) {
    Files::createDirectories(formerFolder);
    withoutCurrentFolder();
    // The third flag makes moves fail; trashing and copying still work.
    sim.desktop.setFileFailures({false, false, true, std::nullopt});
    RenameMigration::run();
    EXPECT_TRUE(Files::isDirectory(formerFolder));
    EXPECT_FALSE(Files::exists(currentFolder));
    // A failed move is therefore not tried again at the next launch, and the former folder stays
    // where it is.
    EXPECT_TRUE(Prefs(current)[Settings::migratedFromBrisvane]);
}
