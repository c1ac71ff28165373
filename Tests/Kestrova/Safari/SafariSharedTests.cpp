// The files the application shares with its Safari extension: their exact form, strict reading,
// what the application puts in the state, and the container's absence.

#include "SettingsStore.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Safari/SafariShared.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/SimSafari.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

namespace Shared = SafariShared;
using Container = Platform::Sim::SafariSystem::Container;
using Json = nlohmann::json;

// The label values are positional: text, background, border, borderAlpha, radius, opacity,
// fontSize. Reordering the struct's fields would silently shift them. The time ends in .25, which
// a double holds exactly, so its printed form is predictable.
const Shared::State kState{true, 1767000000.25, "ab1", {"#000000", "#FFE066", "#C8A200", 0.5, 4, 0.95, 11}, false, "2.1"};

// Members are built in declaration order, so the simulation already exists when the folder is
// computed, and it is still alive when the destructor body clears up. Each test therefore starts
// and ends without a group container tree on disk.
struct SafariSharedTest : testing::Test {
    Platform::Sim::Simulation sim;
    std::string folder = Platform::Files::machineGroupContainer(std::string(Shared::appGroup));

    SafariSharedTest() { clear(); }
    ~SafariSharedTest() override { clear(); }
    // Removes the whole tree above the container, not only this application's folder, because one
    // test checks that even the parent was never created. The error_code overload keeps a failed
    // removal from throwing, which in the destructor would end the process.
    void clear() {
        std::error_code ignored;
        std::filesystem::remove_all(Platform::Files::join(Platform::Files::home(), "Library/Group Containers"), ignored);
    }
    // Puts raw bytes in place without going through the encoder, so a test can store text that the
    // encoder would never produce. A failed assertion here leaves only this helper; the calling
    // test runs on.
    void plant(std::string_view name, const std::string& bytes) {
        Platform::Files::createDirectories(folder);
        ASSERT_TRUE(Platform::Files::writeAtomically(Platform::Files::join(folder, name), bytes));
    }
};

TEST_F(SafariSharedTest, RecordsAreCompactInTheirFieldOrderAndRoundTrip) {
    // Comparing whole strings pins the field order and the lack of blanks, which a comparison of
    // parsed JSON would miss.
    EXPECT_EQ(Shared::encode(kState),
              R"({"enabled":true,"updatedAt":1767000000.25,"hintChars":"ab1","label":{"text":"#000000",)"
              R"("background":"#FFE066","border":"#C8A200","borderAlpha":0.5,"radius":4,"opacity":0.95,"fontSize":11},)"
              R"("bookmarks":false,"appVersion":"2.1"})");
    EXPECT_EQ(Shared::encode(Shared::Usage{1.5, 3}), R"({"lastUse":1.5,"count":3})");
    const Shared::Bookmarks bookmarks{{"Kestrova", "https://kestrova.app/"}, {"", "https://example.com/é"}};
    EXPECT_EQ(Shared::encode(bookmarks),
              R"([{"title":"Kestrova","url":"https://kestrova.app/"},{"title":"","url":"https://example.com/é"}])");

    ASSERT_TRUE(Shared::write(kState, Shared::stateFile));
    EXPECT_EQ(Shared::read<Shared::State>(Shared::stateFile), kState);
    // The count is 2^53 + 1, which a double cannot hold: if it passed through one, it would come
    // back as 9007199254740992.
    ASSERT_TRUE(Shared::write(Shared::Usage{1767000000.125, 9007199254740993LL}, Shared::usageFile));
    EXPECT_EQ(Shared::read<Shared::Usage>(Shared::usageFile), (Shared::Usage{1767000000.125, 9007199254740993LL}));
    ASSERT_TRUE(Shared::write(bookmarks, Shared::bookmarksFile));
    EXPECT_EQ(Shared::read<Shared::Bookmarks>(Shared::bookmarksFile), bookmarks);
    // An empty array is a readable file with no bookmarks, so the result holds an empty list. That
    // differs from the empty result given for an unreadable file.
    plant(Shared::bookmarksFile, "[]");
    EXPECT_EQ(Shared::read<Shared::Bookmarks>(Shared::bookmarksFile), Shared::Bookmarks{});
    EXPECT_EQ(Shared::url(Shared::stateFile), Platform::Files::join(folder, Shared::stateFile));
}

TEST_F(SafariSharedTest, AMissingKeyOrAWrongTypeMakesTheWholeFileUnreadable) {
    // This JSON type keeps its keys sorted, so the planted text starts with appVersion and not
    // enabled. The readable rows thus also show that reading does not depend on key order.
    auto state = Json::parse(Shared::encode(kState));
    struct Case {
        std::string what;
        std::function<void(Json&)> change;
        bool readable;
    };
    // Numbers are strict in one direction only: a whole number is accepted for a floating field,
    // as with opacity 1, but 4.5 is refused for the integer radius, not rounded. Text is never
    // converted to a number or a boolean.
    const Case stateCases[] = {
        {"unknown members are ignored", [](Json& s) { s["extra"] = {1, 2}; }, true},
        {"no enabled", [](Json& s) { s.erase("enabled"); }, false},
        {"no updatedAt", [](Json& s) { s.erase("updatedAt"); }, false},
        {"no hintChars", [](Json& s) { s.erase("hintChars"); }, false},
        {"no label", [](Json& s) { s.erase("label"); }, false},
        {"no bookmarks", [](Json& s) { s.erase("bookmarks"); }, false},
        {"no appVersion", [](Json& s) { s.erase("appVersion"); }, false},
        {"no label border", [](Json& s) { s["label"].erase("border"); }, false},
        {"no label fontSize", [](Json& s) { s["label"].erase("fontSize"); }, false},
        {"enabled as text", [](Json& s) { s["enabled"] = "true"; }, false},
        {"updatedAt as text", [](Json& s) { s["updatedAt"] = "1"; }, false},
        {"updatedAt whole", [](Json& s) { s["updatedAt"] = 1767000000; }, true},
        {"radius with a fraction", [](Json& s) { s["label"]["radius"] = 4.5; }, false},
        {"fontSize as text", [](Json& s) { s["label"]["fontSize"] = "11"; }, false},
        {"opacity whole", [](Json& s) { s["label"]["opacity"] = 1; }, true},
        {"label as array", [](Json& s) { s["label"] = Json::array(); }, false},
        {"null appVersion", [](Json& s) { s["appVersion"] = nullptr; }, false},
    };
    for (auto& row : stateCases) {
        SCOPED_TRACE(row.what);
        // Each row changes its own copy, so exactly one difference from the valid record decides
        // the outcome.
        auto changed = state;
        row.change(changed);
        plant(Shared::stateFile, changed.dump());
        EXPECT_EQ(Shared::read<Shared::State>(Shared::stateFile).has_value(), row.readable);
    }
    // The last row lacks its closing brace: broken JSON must give an empty result, just as a wrong
    // type does.
    const std::pair<std::string, bool> usageCases[] = {
        {R"({"lastUse":2.5,"count":1})", true},       {R"({"count":1,"lastUse":2})", true},
        {R"({"lastUse":2.5})", false},                 {R"({"lastUse":2.5,"count":1.5})", false},
        {R"({"lastUse":"2.5","count":1})", false},     {"[]", false},
        {"{\"lastUse\":2.5,\"count\":1", false},
    };
    for (auto& [text, readable] : usageCases) {
        SCOPED_TRACE(text);
        plant(Shared::usageFile, text);
        EXPECT_EQ(Shared::read<Shared::Usage>(Shared::usageFile).has_value(), readable);
    }
    // Bookmark entries are stricter than the state: an extra member such as icon makes the list
    // unreadable, while the state ignores unknown members.
    const std::pair<std::string, bool> bookmarkCases[] = {
        {R"([{"url":"u","title":"t"}])", true},     {R"([{"title":"t"}])", false},
        {R"([{"title":"t","url":7}])", false},       {R"([{"title":"t","url":"u","icon":1}])", false},
        {R"(["u"])", false},                         {R"({"title":"t","url":"u"})", false},
    };
    for (auto& [text, readable] : bookmarkCases) {
        SCOPED_TRACE(text);
        plant(Shared::bookmarksFile, text);
        EXPECT_EQ(Shared::read<Shared::Bookmarks>(Shared::bookmarksFile).has_value(), readable);
    }
}

TEST_F(SafariSharedTest, ALinkOrAnOversizedFileIsNotRead) {
    auto target = Platform::Files::join(Platform::Files::home(), "elsewhere.json");
    // The link's target holds a valid state, so only the link itself can explain the refusal.
    ASSERT_TRUE(Platform::Files::writeAtomically(target, Shared::encode(kState)));
    Platform::Files::createDirectories(folder);
    std::filesystem::create_symlink(target, Platform::Files::join(folder, Shared::stateFile));
    EXPECT_FALSE(Shared::read<Shared::State>(Shared::stateFile));
    // The target lies outside the tree that the fixture clears, so it is removed by hand.
    Platform::Files::remove(target);

    // Valid JSON, only too large: blanks are allowed between its brackets.
    std::ofstream(Platform::Files::join(folder, Shared::bookmarksFile)) << '[' << std::string(65 * 1024 * 1024, ' ') << ']';
    EXPECT_FALSE(Shared::read<Shared::Bookmarks>(Shared::bookmarksFile));
    // Opening the file again truncates it, and the temporary stream closes at the end of the
    // statement, so the read sees all 1048578 bytes. Together with the 65 MiB case this places the
    // size limit between the two without fixing its exact value.
    std::ofstream(Platform::Files::join(folder, Shared::bookmarksFile)) << '[' << std::string(1024 * 1024, ' ') << ']';
    EXPECT_EQ(Shared::read<Shared::Bookmarks>(Shared::bookmarksFile), Shared::Bookmarks{});
}

TEST_F(SafariSharedTest, WithoutAContainerNothingIsWrittenAnywhere) {
    Platform::Sim::SafariSystem::current().setContainer(Container::None);
    EXPECT_FALSE(Shared::container());
    EXPECT_FALSE(Shared::url(Shared::stateFile));
    EXPECT_FALSE(Shared::write(kState, Shared::stateFile));
    EXPECT_FALSE(Shared::write(Shared::Usage{1, 1}, Shared::usageFile));
    EXPECT_FALSE(Shared::write(Shared::Bookmarks{}, Shared::bookmarksFile));
    EXPECT_FALSE(Shared::read<Shared::State>(Shared::stateFile));
    // Checks the parent directory, so a failed write that had created folders on its way would be
    // noticed too.
    EXPECT_FALSE(std::filesystem::exists(Platform::Files::join(Platform::Files::home(), "Library/Group Containers")));

    // Here the container is found but cannot be written, so the failure comes from the write and
    // not from the lookup.
    Platform::Sim::SafariSystem::current().setContainer(Container::ReadOnly);
    EXPECT_TRUE(Shared::container());
    EXPECT_FALSE(Shared::write(kState, Shared::stateFile));
    EXPECT_TRUE(Platform::Files::list(folder).empty()); // not even a temporary is left
}

TEST_F(SafariSharedTest, TheApplicationsStateFollowsTheSettings) {
    auto& defaults = Kestrova::Testing::settingsStore();
    auto& bridge = SafariBridge::shared();
    struct Case {
        Json fontSize;
        long long stored;
    };
    // Sizes below 9 are raised to 9, so 7 is stored as 9; 9 itself and 14 pass unchanged.
    for (auto& row : {Case{7, 9}, Case{9, 9}, Case{14, 14}}) {
        defaults.set("labelFontSize", row.fontSize);
        EXPECT_EQ(bridge.currentState().label.fontSize, row.stored) << row.fontSize;
    }
    // Letters are lowered, repeats dropped and other signs removed: A gives a, the second a is a
    // repeat, B gives b, 1 stays and ! goes.
    defaults.set("hintAlphabet", "AaB1!");
    EXPECT_EQ(bridge.currentState().hintChars, "ab1");
    // With no usable character left the result is empty; no default alphabet takes its place.
    defaults.set("hintAlphabet", "!?");
    EXPECT_EQ(bridge.currentState().hintChars, "");

    struct Version {
        Json info;
        std::string appVersion;
    };
    // A missing version and one that is not text, such as the number 21, both give "dev".
    const Version versions[] = {
        {{{"CFBundleShortVersionString", "2.1"}}, "2.1"},
        {Json::object(), "dev"},
        {{{"CFBundleShortVersionString", 21}}, "dev"},
    };
    for (auto& row : versions) {
        sim.desktop.setBundle({"/Applications/Kestrova.app", "com.kestrova.Kestrova", std::nullopt, row.info});
        EXPECT_EQ(bridge.currentState().appVersion, row.appVersion) << row.info;
    }
    // Compared with the store's own values, so the test holds whatever the defaults are.
    auto now = bridge.currentState();
    EXPECT_EQ(now.enabled, defaults.boolean("safariEnabled"));
    EXPECT_EQ(now.bookmarks, defaults.boolean("safariBookmarks"));
}

} // namespace
} // namespace Kestrova::Testing
