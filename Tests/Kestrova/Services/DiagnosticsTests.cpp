// The texts that describe this copy of the program: its versions and the eight-line summary,
// line by line.

#include "SettingsStore.hpp"
#include "AgentScenario.hpp"

#include "Kestrova/Services/Diagnostics.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/SimSafari.hpp"

#include <sstream>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// Each test starts from fixed process info. lines() splits a fresh summary so that a line can be
// picked by its index: 0 holds the name and version, 7 the frontmost application.
struct DiagnosticsTest : AgentScenario {
    DiagnosticsTest() {
        // The full version text and the hardware model both end up in the summary's second line.
        // The record is replaced as a whole, so a test that changes one part has to give the
        // others again.
        sim.desktop.setProcessInfo(
            {{"/Applications/Kestrova.app/Contents/MacOS/Kestrova"}, {}, 400, "14.5", "Version 14.5 (Build 23F79)", "Mac14,2"});
    }
    // The info dictionary is given whole each time, so a key that a row leaves out is absent and
    // not left over from the row before.
    void setVersions(Json info) {
        sim.desktop.setBundle({"/Applications/Kestrova.app", "com.kestrova.Kestrova", std::nullopt, std::move(info)});
    }
    // Asking for the summary on each call makes a change done just before visible. getline hides a
    // closing newline, since a text with one and a text without one give the same entries, so that
    // has to be checked on the summary itself.
    Strings lines() {
        Strings found;
        std::istringstream text(Diagnostics::summary());
        for (std::string line; std::getline(text, line);) found.push_back(line);
        return found;
    }
};

TEST_F(DiagnosticsTest, VersionsAreWrittenAsTheBundleAndTheSystemHaveThem) {
    struct Case {
        Json info;
        std::string appVersion;
    };
    // A build number counts only when it is text: 57 as a JSON number is dropped, which gives
    // "2.1" and not "2.1 (57)". A missing version is written as "?", and a build that is there
    // still follows it.
    const Case cases[] = {
        {{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "57"}}, "2.1 (57)"},
        {{{"CFBundleShortVersionString", "2.1"}}, "2.1"},
        {{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", 57}}, "2.1"},
        {Json::object(), "?"},
        {{{"CFBundleVersion", "57"}}, "? (57)"},
    };
    for (auto& row : cases) {
        setVersions(row.info);
        EXPECT_EQ(Diagnostics::appVersion(), row.appVersion) << row.info;
    }
    // Missing parts are filled with zeros up to three, so "13" becomes 13.0.0 while "15.0.1" stays
    // as it is. The std::pair in the first entry gives the whole list its element type.
    for (auto& [system, written] : {std::pair{"14.5", "macOS 14.5.0"}, {"13", "macOS 13.0.0"}, {"15.0.1", "macOS 15.0.1"}}) {
        sim.desktop.setProcessInfo({{}, {}, 400, system});
        EXPECT_EQ(Diagnostics::osVersion(), written);
    }
}

TEST_F(DiagnosticsTest, TheSummaryHasEightLinesOfRegisteredDefaultsBeforeAnythingStarts) {
    setVersions({{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "57"}});
    auto summary = Diagnostics::summary();
    EXPECT_FALSE(summary.ends_with("\n"));
    EXPECT_EQ(lines(), (Strings{
                           "Kestrova 2.1 (57)",
                           "Version 14.5 (Build 23F79), Mac14,2",
                           "trusted=true inputMonitoring=true tapRunning=false",
                           "vim=true click=cmd+shift+space scroll=cmd+shift+j",
                           "strategies=",
                           "ignored=com.apple.Terminal,com.googlecode.iterm2,com.microsoft.VSCode,com.sublimetext.4",
                           "safari=ext:unknown on:true active:false bookmarks:false container:ok",
                           "frontmost=?",
                       }));
}

// All rows run on one fixture and their changes pile up, so a row may rest on what an earlier one
// left. Each row compares a single line, counted from zero.
TEST_F(DiagnosticsTest, EachLineFollowsWhatItDescribes) {
    auto& defaults = Kestrova::Testing::settingsStore();
    struct Case {
        std::string what;
        std::function<void(DiagnosticsTest&)> change;
        size_t line;
        std::string expected;
    };
    // The byte 0xFF is not valid UTF-8 and comes out as the replacement character U+FFFD. In the
    // strategies, one value that is not text empties the whole line: the well-formed com.b.App
    // goes together with com.a.App.
    const Case cases[] = {
        {"no grants", [](DiagnosticsTest& t) { t.sim.desktop.setPermissions({false, false}); }, 2,
         "trusted=false inputMonitoring=false tapRunning=false"},
        {"the hardware model as the system gives it",
         [](DiagnosticsTest& t) { t.sim.desktop.setProcessInfo({{}, {}, 400, "14.5", std::nullopt, "Mac\xff"}); }, 1,
         "Version 14.5, Mac\xEF\xBF\xBD"},
        {"switches and shortcuts",
         [&](DiagnosticsTest&) {
             defaults.set("vimEnabled", false);
             defaults.set("clickShortcut", "");
         },
         3, "vim=false click= scroll=cmd+shift+j"},
        {"strategies by identifier, capitals first",
         [&](DiagnosticsTest&) {
             // Order is by byte value and capitals sort before small letters, so com.B.App
             // precedes com.a.App, which precedes com.b.App.
             defaults.set("appStrategies", {{"com.b.App", "keyboard"}, {"com.B.App", "ax"}, {"com.a.App", "auto"}});
         },
         4, "strategies=com.B.App:ax,com.a.App:auto,com.b.App:keyboard"},
        {"strategies with one value not text",
         [&](DiagnosticsTest&) { defaults.set("appStrategies", {{"com.b.App", "keyboard"}, {"com.a.App", 1}}); }, 4,
         "strategies="},
        {"strategies not a dictionary", [&](DiagnosticsTest&) { defaults.set("appStrategies", "keyboard"); }, 4,
         "strategies="},
        {"ignored, sorted", [&](DiagnosticsTest&) { defaults.set("ignoredBundles", {"org.b", "org.B", "com.z"}); }, 5,
         "ignored=com.z,org.B,org.b"},
        {"nothing ignored", [&](DiagnosticsTest&) { defaults.set("ignoredBundles", Json::array()); }, 5, "ignored="},
        {"no container",
         [](DiagnosticsTest&) {
             Platform::Sim::SafariSystem::current().setContainer(Platform::Sim::SafariSystem::Container::None);
         },
         6, "safari=ext:unknown on:true active:false bookmarks:false container:none"},
        {"a frontmost application",
         [](DiagnosticsTest& t) { Platform::Sim::Fixtures::textEdit(t.sim.desktop); }, 7,
         "frontmost=com.apple.TextEdit"},
        {"a frontmost application without an identifier",
         [](DiagnosticsTest& t) {
             // The tool gets a name but no identifier. TextEdit was in front after the row before,
             // so the "?" shows that the line changed and is not just the starting state.
             Platform::Sim::ApplicationSpec tool;
             tool.name = "tool";
             auto pid = t.sim.desktop.launch(tool);
             t.sim.desktop.activate(pid);
         },
         7, "frontmost=?"},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.what);
        row.change(*this);
        auto found = lines();
        // A summary that is too short stops the test here, before the index below could run past
        // its end.
        ASSERT_EQ(found.size(), 8u);
        EXPECT_EQ(found[row.line], row.expected);
    }
}

} // namespace
} // namespace Kestrova::Testing
