/*
 * Pins the shipped settings and the way stored values are read back, including corrupt and wrongly
 * typed ones, then what is derived from them: the hint alphabet, the strategy for an application,
 * colours and label themes. The PrefsTest cases put raw values into the store through d and read
 * them through d, Prefs::shared() or Prefs(d), which look at the same store. A fresh scheduler
 * world for each of these cases keeps what one writes from reaching the next.
 */
#include "LogLines.hpp"
#include "SettingsStore.hpp"

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/Scheduler.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using nlohmann::json;

namespace {

// A world of its own, with an empty home: the settings start as shipped and go with it.
class PrefsTest : public testing::Test {
  protected:
    // Declared before d because members are initialised in order: the store has to be fetched once
    // this world exists.
    Platform::Sim::Scheduler world;
    Platform::Defaults& d = Kestrova::Testing::settingsStore();
};

} // namespace

// A scenario's world starts from the shipped settings, an empty support folder and an empty log,
// whatever the one before it left; its home goes with it.
TEST(ScenarioWorld, StartsFromNothingTheScenarioBeforeLeft) {
    // Declared outside the block, because the path is compared after the first simulation has
    // gone.
    std::string home;
    {
        Platform::Sim::Simulation sim;
        home = Platform::Files::home();
        EXPECT_NE(home, Platform::Files::processHome());
        Prefs::shared().set(Settings::vimEnabled, false);
        ASSERT_TRUE(
            Platform::Files::writeAtomically(Platform::Files::join(SupportFolder::path(), "left"), "x"));
        Log::write("left behind");
        // Confirms that the first world really took the changes; without this, finding them absent
        // later would prove nothing.
        EXPECT_FALSE(Prefs::shared()[Settings::vimEnabled]);
        EXPECT_EQ(logged("left behind"), 1u);
    }
    // The first simulation ended with the block and took its home folder with it.
    EXPECT_FALSE(Platform::Files::exists(home));
    Platform::Sim::Simulation sim;
    EXPECT_NE(Platform::Files::home(), home);
    EXPECT_TRUE(Prefs::shared()[Settings::vimEnabled]);
    EXPECT_FALSE(Platform::Files::exists(Platform::Files::join(SupportFolder::path(), "left")));
    EXPECT_EQ(logged("left behind"), 0u);
}

TEST_F(PrefsTest, FreshAccountReadsEveryRegisteredDefault) {
    struct Row {
        const char* key;
        json value;
    };
    // Empty values are written as json::object() and json::array(), because bare empty braces
    // would make a null.
    const Row rows[] = {
        {"showMenuBarIcon", true},
        {"hyperKey", "none"},
        {"hyperIncludeShift", false},
        {"hyperReplaceDisplay", true},
        {"hyperEscKey", "space"},
        {"hyperEscEnabled", true},
        {"hyperEscTipDone", false},
        {"hyperEscTipShown", 0},
        {"onboardingDone", false},
        {"analyticsEnabled", true},
        {"debugMenuEnabled", false},
        {"devBuilds", false},
        {"vimEnabled", true},
        {"nonTextVim", true},
        {"normalInputSource", ""},
        {"enterWithEsc", true},
        {"enterShortcutEnabled", false},
        {"enterShortcut", "ctrl+["},
        {"doubleEscape", true},
        {"escapeModifier", "cmd"},
        {"blockCursor", true},
        {"unnamedClipboard", true},
        {"shiftWidth", 4},
        {"useTabs", false},
        {"ignoredBundles",
         {"com.apple.Terminal", "com.googlecode.iterm2", "com.microsoft.VSCode", "com.sublimetext.4"}},
        {"appStrategies", json::object()},
        {"showHUD", true},
        {"indicatorPlacement", "auto"},
        {"hudPosition", "aboveInput"},
        {"hudSize", "medium"},
        {"hudStyle", "full"},
        {"showHintBar", true},
        {"scrollPulse", true},
        {"hudShowKeys", true},
        {"focusHighlight", false},
        {"clickShortcut", "cmd+shift+space"},
        {"hintAlphabet", "sadfjklewcmpgh"},
        {"clickAuto", true},
        {"clickChain", false},
        {"clickSearch", false},
        {"clickMenuBar", true},
        {"clickDock", false},
        {"clickExhaustive", false},
        {"clickIgnored", json::array()},
        {"clickSounds", false},
        {"labelTheme", "original"},
        {"labelFontSize", 11},
        {"labelTextColor", "#000000"},
        {"labelBackgroundColor", "#FFDB33"},
        {"labelBorderColor", "#000000"},
        {"labelOpacity", 0.97},
        {"labelRadius", 4},
        {"scrollShortcut", "cmd+shift+j"},
        {"scrollKeys", "hjkl"},
        {"scrollStep", 80},
        {"scrollDash", 4},
        {"scrollIdleSeconds", 6},
        {"scrollNumbers", true},
        {"scrollInvert", false},
        {"safariEnabled", true},
        {"safariBookmarks", false},
    };
    // The loop below looks just at the keys listed here. The two counts make a setting added to
    // the registered defaults without a row fail as well.
    EXPECT_EQ(std::size(rows), 61u);
    EXPECT_EQ(Prefs::registeredDefaults().size(), 61u);
    for (auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(d.object(row.key), row.value);
    }
    // The same defaults through the typed readers, one each for text, whole numbers and fractions.
    EXPECT_EQ(d.string("clickShortcut"), "cmd+shift+space");
    EXPECT_EQ(d.integer("shiftWidth"), 4);
    EXPECT_DOUBLE_EQ(d.number("labelOpacity"), 0.97);
    EXPECT_FALSE(Platform::Files::exists(d.filePath())); // registration writes nothing
}

// A setting's type decides its reader; each shipped default must read back whole through it, the
// table registers exactly the registered settings, in their order, and nothing else reads a default.
TEST_F(PrefsTest, EachSettingReadsItsShippedDefaultThroughItsType) {
    auto& prefs = Prefs::shared();
    std::vector<std::string> registered;
    auto read = [&](auto setting) -> json {
        auto value = prefs[setting];
        // Settings read either as a plain value or as an optional, and the choice is made at
        // compile time for each type. An empty optional becomes null, so it cannot pass for a
        // default that has a value.
        if constexpr (requires { value.has_value(); }) {
            if (!value) return nullptr;
            return json(*value);
        } else {
            return json(value);
        }
    };
    auto shipped = [&](auto setting) {
        SCOPED_TRACE(std::string(setting.key));
        registered.emplace_back(setting.key);
        // Going through text brings the default into the plain json type that read() returns, so
        // the two can be compared.
        EXPECT_EQ(read(setting),
                  json::parse(Prefs::registeredDefaults().at(std::string(setting.key)).dump()));
    };
    // For settings without a default: the table must not hold the key, and nothing may be stored
    // under it in a fresh world.
    auto unregistered = [&](auto setting) {
        SCOPED_TRACE(std::string(setting.key));
        EXPECT_FALSE(Prefs::registeredDefaults().contains(std::string(setting.key)));
        EXPECT_FALSE(prefs.stored(setting));
    };
// Each list macro calls the macro it is given once per setting. These turn an entry into one call
// of the lambda above and ignore its other fields, so a setting added to a list is tested without
// a change here.
#define KESTROVA_SHIPPED(name, ...) shipped(Settings::name);
#define KESTROVA_UNSHIPPED(name, ...) unregistered(Settings::name);
    KESTROVA_REGISTERED_SETTINGS(KESTROVA_SHIPPED)
    KESTROVA_UNREGISTERED_SETTINGS(KESTROVA_UNSHIPPED)
#undef KESTROVA_SHIPPED
#undef KESTROVA_UNSHIPPED
    std::vector<std::string> table;
    for (auto& [key, value] : Prefs::registeredDefaults().items())
        table.push_back(key);
    // Compares order as well as content, so a default without a setting, or one out of place,
    // fails too.
    EXPECT_EQ(registered, table);
}

TEST_F(PrefsTest, UnregisteredSwitchesReadAsOffAndStoredValuesWin) {
    // With neither a stored value nor a default, boolean() gives false while object() gives
    // nothing at all.
    EXPECT_FALSE(d.boolean("debugNonText"));
    EXPECT_FALSE(d.object("escLearned"));
    d.set("shiftWidth", 2);
    EXPECT_EQ(d.integer("shiftWidth"), 2);
    // Removing a stored value uncovers the default again: 2 becomes 4.
    d.remove("shiftWidth");
    EXPECT_EQ(d.integer("shiftWidth"), 4);
}

TEST_F(PrefsTest, CorruptSettingsFileReadsAsRegisteredDefaultsAndIsKept) {
    Platform::Files::remove(Log::url());
    // The folder is made by hand, since registering the defaults writes nothing to disk.
    Platform::Files::createDirectories(Platform::Files::parent(d.filePath()));
    ASSERT_TRUE(Platform::Files::writeAtomically(d.filePath(), "\x01garbage{"));
    EXPECT_EQ(d.string("clickShortcut"), "cmd+shift+space");
    EXPECT_EQ(d.integer("shiftWidth"), 4);
    // A write must not destroy the unreadable file. Its bytes are found under ".corrupt"
    // afterwards, and the new file holds this value while other keys still read their defaults.
    d.set("vimEnabled", false);
    EXPECT_EQ(Platform::Files::read(d.filePath() + ".corrupt"), "\x01garbage{");
    EXPECT_FALSE(d.boolean("vimEnabled"));
    EXPECT_EQ(d.integer("shiftWidth"), 4);
    Platform::Files::remove(d.filePath() + ".corrupt");
    // Set aside once, and said so once in the product's log.
    auto log = Platform::Files::read(Log::url()).value_or("");
    EXPECT_THAT(log, testing::HasSubstr(d.filePath() + " is not valid JSON"));
    // The first and last places of the path are the same, so it occurs once in the log. A second
    // message would fail this, and so would one that also named the ".corrupt" file, whose path
    // starts with the same text.
    EXPECT_EQ(log.find(d.filePath()), log.rfind(d.filePath()));
}

TEST_F(PrefsTest, WronglyTypedStoredValuesCoerceOrReadAsAbsent) {
    d.set("shiftWidth", "eight");
    d.set("vimEnabled", "YES");
    d.set("clickShortcut", 5);
    d.set("ignoredBundles", "com.apple.Terminal");
    d.set("labelOpacity", "0.5");
    // A stored value of the wrong type does not bring the default back: "eight" reads as 0, not 4.
    // Text that can be understood is converted, such as "YES" to true and "0.5" to 0.5, and a
    // string where a list is wanted reads as absent.
    EXPECT_EQ(d.integer("shiftWidth"), 0);
    EXPECT_TRUE(d.boolean("vimEnabled"));
    EXPECT_EQ(d.string("clickShortcut"), "5");
    EXPECT_FALSE(d.stringArray("ignoredBundles"));
    EXPECT_DOUBLE_EQ(d.number("labelOpacity"), 0.5);
    EXPECT_EQ(LabelStyle::resolve("custom", Prefs(d)).opacity, 0.5);
}

TEST_F(PrefsTest, HintAlphabet) {
    struct Row {
        json stored;
        std::vector<std::string> expected;
    };
    // Letters are made lower case, repeats after the first are dropped, and signs are left out, so
    // "AAbb12-!" gives a, b, 1, 2. Text with nothing usable gives an empty alphabet and does not
    // fall back to the shipped one.
    const Row rows[] = {
        {nullptr, {"s", "a", "d", "f", "j", "k", "l", "e", "w", "c", "m", "p", "g", "h"}},
        {"AAbb12-!", {"a", "b", "1", "2"}},
        {"", {}},
        {"--", {}},
        {"Q", {"q"}},
        {"\xC3\x89\x65\xCC\x81\x45", {"\xC3\xA9", "e"}}, // É, e + combining acute, E: é twice, e once
        {42, {"4", "2"}},                                // a number reads as its digits
        {json::array({"a"}), {}},                        // not a string: treated as absent
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.stored.dump());
        // A null row stands for no stored value: the key is removed, and the 14 shipped letters
        // are read.
        if (row.stored.is_null())
            d.remove("hintAlphabet");
        else
            d.set("hintAlphabet", row.stored);
        EXPECT_EQ(Prefs::shared().hintAlphabet(), row.expected);
    }
}

TEST_F(PrefsTest, StrategyForBundle) {
    auto& prefs = Prefs::shared();
    // Without a bundle, or with one that has no entry, the answer is "auto".
    EXPECT_EQ(prefs.strategy(std::nullopt), "auto");
    EXPECT_EQ(prefs.strategy("com.example.app"), "auto");
    // Nested pairs that begin with a string make a json object here, not a list of lists.
    d.set("appStrategies", {{"com.example.app", "keyboard"}, {"com.other", "off"}});
    EXPECT_EQ(prefs.strategy("com.example.app"), "keyboard");
    EXPECT_EQ(prefs.strategy("com.other"), "off");
    EXPECT_EQ(prefs.strategy("com.missing"), "auto");
    EXPECT_EQ(prefs.strategy(std::nullopt), "auto");
    d.set("appStrategies", {{"com.example.app", "keyboard"}, {"com.number", 3}});
    EXPECT_EQ(prefs.strategy("com.example.app"), "auto"); // one bad value spoils the dictionary
    d.set("appStrategies", "keyboard");
    EXPECT_EQ(prefs.strategy("com.example.app"), "auto");
}

TEST(PrefsColor, HexStrings) {
    struct Row {
        const char* hex;
        std::optional<std::array<double, 3>> rgb; // absent: the system yellow
    };
    // Hash signs are stripped at both ends, and three digits are doubled: "FDB" is FF, DD, BB, so
    // 255, 221, 187. A leading plus counts towards the six characters but adds no digit: "+FFDB3"
    // is read as 0FFDB3, so 15, 253, 179. Five digits, eight digits, a minus or a space give the
    // system yellow.
    const Row rows[] = {
        {"#FFDB33", std::array{1.0, 219 / 255.0, 0.2}},
        {"FDB", std::array{1.0, 221 / 255.0, 187 / 255.0}},
        {"F0A", std::array{1.0, 0.0, 170 / 255.0}},
        {"##00FF00##", std::array{0.0, 1.0, 0.0}},
        {"ffdb33", std::array{1.0, 219 / 255.0, 0.2}},
        {"+FFDB3", std::array{15 / 255.0, 253 / 255.0, 179 / 255.0}},
        {"#FFDB3", std::nullopt},
        {"GGGGGG", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"12345678", std::nullopt},
        {"-FFDB3", std::nullopt},
        {"FF DB3", std::nullopt},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.hex);
        auto color = Prefs::color(row.hex);
        if (!row.rgb) {
            EXPECT_EQ(color, Prefs::systemYellow());
            continue;
        }
        EXPECT_EQ(color.space, Color::Space::CalibratedRGB);
        EXPECT_NEAR(color.red, (*row.rgb)[0], 1e-9);
        EXPECT_NEAR(color.green, (*row.rgb)[1], 1e-9);
        EXPECT_NEAR(color.blue, (*row.rgb)[2], 1e-9);
        EXPECT_EQ(color.alpha, 1.0);
    }
}

TEST_F(PrefsTest, LabelStyleThemes) {
    // The order is text, background and border colour, then a number that the settings changed
    // below do not touch, then radius and opacity.
    const LabelStyle original{"#000000", "#FFDB33", "#000000", 0.55, 4, 0.97};
    struct Row {
        const char* theme;
        LabelStyle expected;
    };
    // Theme names are matched exactly, so "Dark" and the empty name fall back to the original.
    // "custom" equals it too, as long as the label settings are the shipped ones.
    const Row rows[] = {
        {"dark", {"#FFFFFF", "#1C1C1E", "#FFFFFF", 0.28, 4, 0.97}},
        {"light", {"#1C1C1E", "#F5F5F7", "#000000", 0.3, 4, 0.97}},
        {"custom", original},
        {"original", original},
        {"Dark", original},
        {"", original},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.theme);
        EXPECT_EQ(LabelStyle::resolve(row.theme, Prefs(d)), row.expected);
    }
    d.set("labelRadius", 12);
    d.set("labelTextColor", "#123456");
    d.set("labelOpacity", 1.5); // no range check
    EXPECT_EQ(LabelStyle::resolve("custom", Prefs(d)),
              (LabelStyle{"#123456", "#FFDB33", "#000000", 0.55, 12, 1.5}));
    // A named theme keeps its own radius of 4, although 12 is stored; the label settings count for
    // "custom".
    EXPECT_EQ(LabelStyle::resolve("dark", Prefs(d)).radius, 4);
}

TEST(LabelStyleUnregistered, CustomReadsAbsentNumbersAsZero) {
    // A store without registered defaults. The absent colours fall back to the original ones, but
    // the radius and opacity read as 0.
    auto& bare = Platform::Defaults::domain("com.kestrova.labelstyle-test");
    EXPECT_EQ(LabelStyle::resolve("custom", Prefs(bare)),
              (LabelStyle{"#000000", "#FFDB33", "#000000", 0.55, 0, 0.0}));
}

namespace {

TEST(GlassColorHex, DeviceRGBRoundedHalfAwayFromZeroWithoutAlpha) {
    using Kestrova::Color;
    struct Case {
        Color color;
        std::string hex;
    };
    // Each channel is multiplied by 255 and rounded, with halves going up: 0.5 gives 127.5, then
    // 128, which is 80 in hex. Alpha leaves no trace, so the red at 0.3 is still "#FF0000". A
    // pattern has no channels to read and comes out black.
    const Case cases[] = {
        {{1, 0, 0, 1}, "#FF0000"},
        {{0.5, 0.5, 0.5, 1}, "#808080"},
        {{1, 0, 0, 0.3}, "#FF0000"},
        {{0.2, 0.4, 0.6, 1}, "#336699"},
        {{0.002, 0.998, 0, 1}, "#01FE00"}, // 0.51 and 254.49
        {{1, 1, 1, 1, Color::Space::Pattern}, "#000000"},
        {Kestrova::Prefs::systemYellow(), "#FFCC00"},
    };
    for (auto& row : cases) EXPECT_EQ(Kestrova::hexString(row.color), row.hex);
}

} // namespace
