// The Apps pane as a person edits it: the registered four listed Off, engines and Click switches
// written to the three keys the readers use, the filter, the add menu and Choose App.

#include "PaneTestSupport.hpp"

#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/SettingsPanes.hpp"

#include <QBuffer>
#include <QPainter>

#include <filesystem>

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using UI::AppInfo;
using UI::AppsPane;
using Strings = std::vector<std::string>;

// Holds the pane the helpers work on, so open() has to run before menuTitles(), which reads the
// pane, while ids() works on any list and stored() reads the defaults alone.
struct AppsPaneTest : PaneScenario {
    std::unique_ptr<AppsPane> pane;
    // Calling this again replaces the pane with a newly built one while the defaults keep what was
    // written, which is how a test checks that a change outlasts its pane. Pointers into the
    // former pane are dead afterwards.
    AppsPane& open() {
        pane = std::make_unique<AppsPane>();
        return show(pane);
    }
    Strings ids(const std::vector<AppInfo>& apps) {
        Strings list;
        for (auto& app : apps)
            list.push_back(app.id);
        return list;
    }
    // A key that gives no array reads the same as an empty array here, so an expectation of an
    // empty list does not tell the two apart.
    Strings stored(const char* key) { return defaults().stringArray(key).value_or(Strings{}); }
    Strings menuTitles() {
        // The menu is never popped up in a test, so the signal that precedes showing is sent by
        // hand. Titles are read only after it, so that they reflect the apps running and listed at
        // this moment.
        pane->addMenu()->aboutToShow();
        Strings titles;
        // Separators come out as a dash, so a comparison of titles also checks where the menu is
        // divided.
        for (auto* action : pane->addMenu()->actions())
            titles.push_back(action->isSeparator() ? "—" : action->text().toStdString());
        return titles;
    }
};

// Kept sorted by identifier, because the stored lists are compared element by element and come out
// in that order. The pane's own rows are ordered by name instead.
const Strings kRegistered = {"com.apple.Terminal", "com.googlecode.iterm2", "com.microsoft.VSCode",
                             "com.sublimetext.4"};

TEST_F(AppsPaneTest, FirstStartListsTheFourDefaultsOff) {
    open();
    // Rows are sorted by the name shown, not by identifier: Iterm2 comes before Terminal although
    // com.apple sorts before com.googlecode. No bundle has been added for these apps, so the names
    // are made from the identifiers.
    EXPECT_EQ(pane->apps(), (std::vector<AppInfo>{{"com.googlecode.iterm2", "Iterm2"},
                                                  {"com.sublimetext.4", "Sublimetext 4"},
                                                  {"com.apple.Terminal", "Terminal"},
                                                  {"com.microsoft.VSCode", "VSCode"}}));
    for (auto& id : kRegistered) {
        EXPECT_EQ(pane->enginePicker(id)->currentText(), "Off") << id;
        // The switch stands for Click being allowed, so it is on for an app that clickIgnored does
        // not name.
        EXPECT_TRUE(pane->clickSwitch(id)->isChecked()) << id;
    }
    look(*pane, "apps", "first-start");
}

TEST_F(AppsPaneTest, EnginesAndClickLabelsAreWrittenForTheirReaders) {
    open();
    // The picker is handed to choose() as a lookup rather than a pointer, so it can be found again
    // after a change to the rows.
    auto terminal = [&] { return pane->enginePicker("com.apple.Terminal"); };
    choose(terminal, "Automatic");
    EXPECT_EQ(Prefs::shared().strategy("com.apple.Terminal"), "auto");
    // Any engine but Off takes the app out of ignoredBundles. The write stores the whole remaining
    // list, so the three other registered apps have to be in it too.
    EXPECT_EQ(stored("ignoredBundles"),
              (Strings{"com.googlecode.iterm2", "com.microsoft.VSCode", "com.sublimetext.4"}));
    choose(terminal, "Off");
    EXPECT_EQ(Prefs::shared().strategy("com.apple.Terminal"), "off");
    // Off puts the identifier back at its sorted place, here the front, and not at the end of the
    // list.
    EXPECT_EQ(stored("ignoredBundles"), kRegistered);
    // Switching between Automatic and Off changes both keys but leaves the row: an app stays
    // listed through its stored engine even when it is no longer ignored.
    EXPECT_EQ(pane->apps().size(), 4u);

    choose([&] { return pane->enginePicker("com.sublimetext.4"); }, "Keyboard");
    EXPECT_EQ(Prefs::shared().strategy("com.sublimetext.4"), "keyboard");
    EXPECT_EQ(stored("ignoredBundles"),
              (Strings{"com.apple.Terminal", "com.googlecode.iterm2", "com.microsoft.VSCode"}));

    // The switch and its key run opposite ways: switching off adds the identifier to clickIgnored,
    // and switching on again takes it out and leaves an empty list.
    click(pane->clickSwitch("com.microsoft.VSCode"));
    EXPECT_EQ(stored("clickIgnored"), Strings{"com.microsoft.VSCode"});
    click(pane->clickSwitch("com.microsoft.VSCode"));
    EXPECT_EQ(stored("clickIgnored"), Strings{});
}

TEST_F(AppsPaneTest, AStoredEngineWinsOverTheIgnoredList) {
    // Only the engine is stored; ignoredBundles keeps its registered value, which still names
    // Terminal. The two keys therefore disagree, and the picker has to show Accessibility rather
    // than Off.
    defaults().set("appStrategies", {{"com.apple.Terminal", "ax"}});
    open();
    EXPECT_EQ(pane->enginePicker("com.apple.Terminal")->currentText(), "Accessibility");
    // An identifier found in neither key counts as automatic, without needing a row.
    EXPECT_EQ(pane->shownStrategy("com.example.Unlisted"), "auto");
}

TEST_F(AppsPaneTest, ResetToDefaultsDropsTheAppForGood) {
    open();
    // The reset entry is reached by its position, so it has to stay first in the row's menu.
    pane->rowMenu("com.apple.Terminal")->actions().front()->trigger();
    settle();
    EXPECT_EQ(stored("ignoredBundles"),
              (Strings{"com.googlecode.iterm2", "com.microsoft.VSCode", "com.sublimetext.4"}));
    // An app that is no longer listed has no picker, and the lookup answers with null.
    EXPECT_EQ(pane->enginePicker("com.apple.Terminal"), nullptr);
    // The key is stored now, so the registered default no longer brings it back.
    open();
    EXPECT_EQ(ids(pane->apps()),
              (Strings{"com.googlecode.iterm2", "com.sublimetext.4", "com.microsoft.VSCode"}));
}

TEST_F(AppsPaneTest, FiltersIgnoreCaseButNotSpaces) {
    open();
    struct Case {
        const char* state;
        QString typed;
        Strings shown;
    };
    // "term" is found in both Iterm2 and Terminal. "MICROSOFT" matches the identifier alone, since
    // the name shown is VSCode, and "sublimetext 4" the name alone, since the identifier has a dot
    // there. "term " finds nothing because the typed space is kept and no text has one after
    // "term".
    const Case cases[] = {
        {"filter-capitals", "TERM", {"com.googlecode.iterm2", "com.apple.Terminal"}},
        {"filter-id", "MICROSOFT", {"com.microsoft.VSCode"}},
        {"filter-trailing-space", "term ", {}},
        {"filter-space-inside", "sublimetext 4", {"com.sublimetext.4"}},
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.state);
        // The field is shared by all rows of the table, so the former text has to go or the next
        // one would be typed behind it.
        pane->searchField()->clear();
        QTest::keyClicks(pane->searchField(), row.typed);
        settle();
        EXPECT_EQ(ids(pane->filtered()), row.shown);
        if (row.shown.empty()) {
            ASSERT_TRUE(pane->emptyState());
            EXPECT_EQ(pane->emptyState()->first, "No matching apps");
            look(*pane, "apps", row.state);
        }
    }
}

TEST_F(AppsPaneTest, WithNothingListedTheEmptyStateInvitesAnAdd) {
    // A stored empty array is not the same as a missing key: it overrides the registered four,
    // which would otherwise be listed.
    defaults().set("ignoredBundles", nlohmann::json::array());
    open();
    ASSERT_TRUE(pane->emptyState());
    EXPECT_EQ(pane->emptyState()->first, "No apps customized");
    EXPECT_EQ(pane->emptyState()->second,
              "Every app uses the defaults. Add one to change its engine or turn a mode off.");
    look(*pane, "apps", "empty");
}

TEST_F(AppsPaneTest, TheAddMenuOffersRunningRegularAppsNotListed) {
    open();
    // With no app launched there is nothing to offer, and the separator is left out as well.
    EXPECT_EQ(menuTitles(), Strings{"Choose App…"});

    struct Running {
        std::optional<std::string> id;
        std::string name;
        Platform::ActivationPolicy policy = Platform::ActivationPolicy::Regular;
    };
    // Mail and Browser are the two that qualify. Agent is not a regular app, Terminal already has
    // a row, and Helper has no identifier under which an engine could be stored.
    const Running running[] = {{"com.example.Mail", "Mail"},
                               {"com.example.Agent", "Agent", Platform::ActivationPolicy::Accessory},
                               {"com.apple.Terminal", "Terminal"}, // listed already
                               {std::nullopt, "Helper"},
                               {"com.example.Browser", "Browser"}};
    for (auto& app : running) {
        Platform::Sim::ApplicationSpec spec;
        spec.bundleIdentifier = app.id;
        spec.name = app.name;
        spec.activationPolicy = app.policy;
        sim.desktop.launch(spec);
    }
    // Offered by name and not in the order of launching: Mail was started first but comes second.
    EXPECT_EQ(menuTitles(), (Strings{"Browser", "Mail", "—", "Choose App…"}));
    // Index 1 is Mail in the menu as menuTitles() has just filled it.
    pane->addMenu()->actions()[1]->trigger();
    settle();
    EXPECT_EQ(Prefs::shared().strategy("com.example.Mail"), "auto");
    EXPECT_EQ(pane->enginePicker("com.example.Mail")->currentText(), "Automatic");
    EXPECT_EQ(menuTitles(), (Strings{"Browser", "—", "Choose App…"}));
}

TEST_F(AppsPaneTest, ChooseAppReadsOnlyTheBundlesIdentifierAndKeepsAnEngine) {
    sim.desktop.addApplicationBundle("/Applications/Notes Pro.app", "com.example.NotesPro", "Notes Pro");
    sim.desktop.addApplicationBundle("/Applications/Writer.app", "com.example.Writer", "Writer");
    // Writer has an engine before it is chosen, so that choosing it can be seen to leave
    // "keyboard" alone, where Notes Pro, which has none, gets "auto".
    defaults().set("appStrategies", {{"com.example.Writer", "keyboard"}});
    open();
    // The answers are used up in this order, one for each chooseApp() call below: two bundles, a
    // cancel, and a path where no bundle exists.
    sim.desktop.answerOpenPanel("/Applications/Notes Pro.app");
    sim.desktop.answerOpenPanel("/Applications/Writer.app");
    sim.desktop.answerOpenPanel(std::nullopt);
    sim.desktop.answerOpenPanel("/Applications/Missing.app");
    for (int choice = 0; choice < 4; ++choice)
        pane->chooseApp();
    settle();
    auto panels = sim.desktop.openPanels();
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels[0], (Platform::OpenPanelOptions{{"com.apple.application-bundle"}, "/Applications"}));
    EXPECT_EQ(Prefs::shared().strategy("com.example.NotesPro"), "auto");
    EXPECT_EQ(Prefs::shared().strategy("com.example.Writer"), "keyboard");
    // The space shows that the name comes from the bundle, as the identifier has none.
    EXPECT_EQ(AppsPane::name("com.example.NotesPro"), "Notes Pro");
    // Six are the four registered apps with Notes Pro and Writer.
    EXPECT_EQ(pane->apps().size(), 6u) << "a cancel and a path without a bundle add nothing";
    EXPECT_EQ(AppsPane::icon("com.example.Writer").file, "/Applications/Writer.app");
    EXPECT_EQ(AppsPane::icon("com.example.Unknown"),
              (Platform::Icon{std::nullopt, "com.apple.application-bundle"}));
    look(*pane, "apps", "chosen");
}

// An icns file holding one PNG picture: a disc of `colour` on clear.
std::string icns(QColor colour) {
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, 60, 60));
    // Painting has to end before the picture is saved, while the painter is still in scope.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    auto bigEndian = [](uint32_t value) {
        // Filled from the last byte to the first, with the value shifted down by eight bits each
        // time: 0x0102 becomes 00 00 01 02.
        std::string bytes(4, '\0');
        for (int index = 3; index >= 0; --index, value >>= 8)
            bytes[static_cast<size_t>(index)] = static_cast<char>(value & 0xff);
        return bytes;
    };
    // Both lengths count their own eight bytes of type and length. A PNG of 1000 bytes gives an
    // entry length of 1008 and a file length of 1016.
    std::string entry = "ic07" + bigEndian(static_cast<uint32_t>(png.size() + 8)) + png.toStdString();
    return "icns" + bigEndian(static_cast<uint32_t>(entry.size() + 8)) + entry;
}

TEST_F(AppsPaneTest, RowsShowTheBundlesOwnIconElseTheGenericOne) {
    using Icon = Platform::Sim::Desktop::BundleIcon;
    struct Case {
        std::string id, path;
        std::optional<Icon> icon;
        std::optional<QColor> centre; // the icon's colour, or none for the generic icon
    };
    // Writer names its icon without the extension and Notes with it. Missing names a file that is
    // not there. Climber's name leads out of its bundle to Writer's icon, which does exist, and is
    // still not followed. Huge exceeds the size bound by its padding and picture together. Plain
    // has no icon, and NotInstalled no bundle at all.
    const Case cases[] = {
        {"com.example.Writer", "/Applications/Writer.app", Icon{"Writer", "Writer.icns", icns(Qt::red)}, Qt::red},
        {"com.example.Notes", "/Applications/Notes.app", Icon{"Notes.icns", "Notes.icns", icns(Qt::green)},
         Qt::green},
        {"com.example.Missing", "/Applications/Missing.app", Icon{"Gone", "Other.icns", icns(Qt::blue)}, {}},
        {"com.example.Climber", "/Applications/Climber.app", Icon{"../../Writer.app/Contents/Resources/Writer.icns",
                                                                  "Writer.icns", icns(Qt::red)}, {}},
        {"com.example.Huge", "/Applications/Huge.app",
         Icon{"Huge", "Huge.icns", icns(Qt::red) + std::string(UI::kIconFileBound, '\0')}, {}},
        {"com.example.Plain", "/Applications/Plain.app", std::nullopt, {}},
        {"com.example.NotInstalled", "", std::nullopt, {}},
    };
    nlohmann::json strategies = nlohmann::json::object();
    for (auto& row : cases) {
        // The first twelve characters are "com.example.", so com.example.Writer gets the name
        // Writer.
        if (!row.path.empty()) sim.desktop.addApplicationBundle(row.path, row.id, row.id.substr(12), row.icon);
        // A stored engine gives every case a row, even the app that is not installed.
        strategies[row.id] = "auto";
    }
    defaults().set("appStrategies", strategies);
    open();
    auto generic = UI::genericApplicationIcon();
    for (auto& row : cases) {
        auto shown = pane->shownIcon(row.id);
        ASSERT_TRUE(shown) << row.id;
        if (row.centre) {
            EXPECT_EQ(shown->pixelColor(32, 32), *row.centre) << row.id;
        } else {
            EXPECT_EQ(*shown, generic) << row.id;
        }
    }
    // The version is set before open(), so that the pane is built anew under each look.
    for (auto [version, suffix] : {std::pair{"15.4", ""}, std::pair{"26.0", "-26"}}) {
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        open();
        look(*pane, "apps", std::string("icons") + suffix);
    }
    // Thrown away: the row stays, named from its identifier, with the generic icon.
    std::filesystem::remove_all(sim.desktop.systemRoot() + "/Applications/Writer.app");
    // Makes sure the desktop itself no longer finds the bundle, so that the generic icon below is
    // due to that.
    EXPECT_FALSE(Platform::workspace().urlForApplication("com.example.Writer"));
    pane->reload();
    settle();
    EXPECT_EQ(*pane->shownIcon("com.example.Writer"), generic);
    EXPECT_EQ(AppsPane::name("com.example.Writer"), "Writer");
}

TEST_F(AppsPaneTest, NamesOfIdentifiersWithoutAnApplication) {
    // The name is the last part that is not empty, with a capital first letter. A last part made
    // of digits takes the part before it along, so org.app.2024 gives "App 2024", while "9" has
    // none before it and stands alone. "..." has no part at all and is shown as it is.
    const std::pair<std::string, std::string> cases[] = {{"com.apple.Terminal", "Terminal"},
                                                         {"com.sublimetext.4", "Sublimetext 4"},
                                                         {"single", "Single"},
                                                         {"...", "..."},
                                                         {"a..b.", "B"},
                                                         {"org.app.2024", "App 2024"},
                                                         {"9", "9"}};
    for (auto& [id, name] : cases)
        EXPECT_EQ(AppsPane::name(id), name) << id;
}

} // namespace
} // namespace Kestrova::Testing
