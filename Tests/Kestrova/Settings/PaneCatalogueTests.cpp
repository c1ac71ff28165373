// The panes' catalogue and the window's history, without a window: names, groups, the search and
// the back and forward lists.

#include "AgentScenario.hpp"

#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Support/Prefs.hpp"

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using Panes = std::vector<Pane>;

// Debug is unlisted until a test lists it, so the groups start with ten of the eleven panes.
struct PaneCatalogueTest : AgentScenario {
    // Writes the shared preference that paneGroups() and paneHits() both follow. A result fetched
    // earlier does not change with it, so a test sets it first and asks afterwards.
    static void listDebug(bool listed) { Prefs::shared().set(Settings::debugMenuEnabled, listed); }
};

struct SettingsNavTest : PaneCatalogueTest {};

TEST_F(PaneCatalogueTest, RawNamesAreExact) {
    // Two panes can't share a raw name: one of them would come back as the other.
    for (auto pane : allPanes())
        EXPECT_EQ(paneFromRawValue(rawValue(pane)), pane);
    // Debug counts here although it is not listed at this point; the preference leaves allPanes()
    // as it is.
    EXPECT_EQ(allPanes().size(), 11u);
    EXPECT_EQ(paneFromRawValue("appearance"), Pane::appearance);
    // A near miss gives no pane: the lookup does not fold case or trim spaces and line ends, and
    // empty text has no default.
    for (auto* other : {"General", " general", "general ", "", "debug\n", "Vim"})
        EXPECT_EQ(paneFromRawValue(other), std::nullopt) << other;
    EXPECT_EQ(title(Pane::vim), "Vim Mode");
    EXPECT_EQ(subtitle(Pane::apps), "Per-app engine and modes");
    EXPECT_EQ(symbol(Pane::debug), "ladybug.fill");
    EXPECT_EQ(tint(Pane::about), (Color{0.45, 0.45, 0.45, 1}));
}

TEST_F(PaneCatalogueTest, TheLastGroupHoldsDebugOnlyWhileListed) {
    auto groups = paneGroups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0], Panes{Pane::general});
    EXPECT_EQ(groups[1],
              (Panes{Pane::vim, Pane::moves, Pane::click, Pane::scroll, Pane::safari, Pane::keyboard}));
    EXPECT_EQ(groups[2], (Panes{Pane::appearance, Pane::apps}));
    EXPECT_EQ(groups[3], Panes{Pane::about});
    // The preference is looked up at the time of the call, so a fresh paneGroups() shows the
    // change without a restart.
    listDebug(true);
    EXPECT_EQ(paneGroups()[3], (Panes{Pane::about, Pane::debug}));
    listDebug(false);
    EXPECT_EQ(paneGroups()[3], Panes{Pane::about});
}

TEST_F(PaneCatalogueTest, HitsMatchTitlesThenKeywordsInOrder) {
    // Relies on Debug being the last of allPanes(): without it, this is what a blank search must
    // list while Debug is off.
    auto listed = allPanes();
    listed.pop_back(); // Debug
    struct Case {
        const char* query;
        bool debugListed;
        Panes hits;
    };
    // A query of nothing but spaces counts as empty and lists everything, but a space after a word
    // is part of the query, so "click " finds nothing. Case is ignored, also for the Kelvin sign,
    // which folds to k. Hits keep the panes' order however they matched: "KEY" gives Scroll before
    // Keyboard. "log" finds Debug only while it is listed.
    for (auto& [query, debug, hits] : std::vector<Case>{
             {"Hyper", false, {Pane::keyboard}},
             {"menu bar", false, {Pane::general, Pane::click}},
             {"tab", false, {Pane::vim, Pane::safari}},
             {"shortcut", false, {Pane::vim, Pane::click, Pane::scroll}},
             {"log", false, {Pane::general}},
             {"log", true, {Pane::general, Pane::debug}},
             {" ", false, listed},
             {" ", true, allPanes()},
             {"click ", false, {}},
             {"DEBUG", false, {}},
             {"DEBUG", true, {Pane::debug}},
             {"KEY", false, {Pane::scroll, Pane::keyboard, Pane::appearance, Pane::apps}},
             {"\u212AEY",
              false,
              {Pane::scroll, Pane::keyboard, Pane::appearance, Pane::apps}}, // Kelvin sign: k
             {"\u212Aeyboard", false, {Pane::keyboard, Pane::apps}},
             {"vim mode", false, {Pane::vim}},
             {"", false, listed},
             {"<img src=x>", false, {}},
         }) {
        listDebug(debug);
        EXPECT_EQ(paneHits(query), hits) << "\"" << query << "\"" << (debug ? " with Debug listed" : "");
    }
}

TEST_F(SettingsNavTest, WalksItsHistoryLikeABrowser) {
    SettingsNav nav;
    int changes = 0;
    auto token = nav.observe([&] { ++changes; });
    EXPECT_EQ(nav.current, Pane::general);
    nav.goBack();
    nav.goForward();
    EXPECT_EQ(changes, 0) << "empty lists change nothing";

    nav.go(Pane::click);
    nav.go(Pane::scroll);
    EXPECT_EQ(nav.current, Pane::scroll);
    // The pane being left goes on the end of the list, so the last entry is the one goBack()
    // returns to.
    EXPECT_EQ(nav.back, (Panes{Pane::general, Pane::click}));
    nav.go(Pane::scroll);
    EXPECT_EQ(nav.back, (Panes{Pane::general, Pane::click})) << "no entry for the pane on screen";
    EXPECT_EQ(changes, 2);

    nav.goBack();
    nav.goBack();
    EXPECT_EQ(nav.current, Pane::general);
    EXPECT_TRUE(nav.back.empty());
    // The forward list is a stack as well: going back from Scroll puts Scroll in, then going back
    // from Click puts Click on top. The next goForward() takes Click from the end.
    EXPECT_EQ(nav.forward, (Panes{Pane::scroll, Pane::click}));
    nav.goBack();
    EXPECT_EQ(nav.current, Pane::general);

    nav.goForward();
    EXPECT_EQ(nav.current, Pane::click);
    EXPECT_EQ(nav.back, Panes{Pane::general});
    EXPECT_EQ(nav.forward, Panes{Pane::scroll});

    // Click, the pane being left, joins the back list just as after a plain go(), even though it
    // was reached by goForward().
    nav.go(Pane::apps);
    EXPECT_EQ(nav.current, Pane::apps);
    EXPECT_EQ(nav.back, (Panes{Pane::general, Pane::click}));
    EXPECT_TRUE(nav.forward.empty()) << "a new way discards the forward list";
    // Two visits, two steps back, one forward and the visit to Apps make six; the repeated visit
    // and the steps on empty lists send no notice.
    EXPECT_EQ(changes, 6);
}

TEST_F(SettingsNavTest, KeepsAnUnlistedPaneInItsHistory) {
    listDebug(true);
    SettingsNav nav;
    nav.go(Pane::debug);
    // The Debug pane's Hide: to About, then unlisted.
    nav.go(Pane::about);
    // Unlisting takes the pane out of the groups and the search, not out of a history that already
    // holds it, so going back still opens it.
    listDebug(false);
    nav.goBack();
    EXPECT_EQ(nav.current, Pane::debug);
    EXPECT_EQ(nav.forward, Panes{Pane::about});
}

TEST_F(SettingsNavTest, TheBridgeReachesTheLatestLiveRoot) {
    SettingsNavBridge::select(Pane::vim); // nothing attached: nothing happens
    // Making a root is not enough for the bridge to find it; it has to be attached.
    auto first = std::make_shared<SettingsNav>();
    SettingsNavBridge::select(Pane::vim);
    EXPECT_EQ(first->current, Pane::general);

    SettingsNavBridge::attach(first);
    SettingsNavBridge::select(Pane::vim);
    EXPECT_EQ(first->current, Pane::vim);
    {
        auto second = std::make_shared<SettingsNav>();
        SettingsNavBridge::attach(second);
        SettingsNavBridge::select(Pane::apps);
        EXPECT_EQ(second->current, Pane::apps);
        EXPECT_EQ(first->current, Pane::vim);
        SettingsNavBridge::attach(first); // shown again: the latest once more
        SettingsNavBridge::select(Pane::moves);
        EXPECT_EQ(first->current, Pane::moves);
        // The second root is made the latest again just before it ends. The next select()
        // therefore meets a root that is gone and has to pass over it to the first. This also
        // means the bridge must not keep an attached root alive.
        SettingsNavBridge::attach(second);
    }
    SettingsNavBridge::select(Pane::keyboard);
    EXPECT_EQ(first->current, Pane::keyboard) << "the second one ended: back to the first";
}

} // namespace
} // namespace Kestrova::Testing
