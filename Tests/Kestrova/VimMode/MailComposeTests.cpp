// Mail compose bodies: a web area reached through text markers alone. The compose test with its
// per-process cache, the body's text and marker selection, and hardware keys in, the mail's text
// out.

#include "Rows.hpp"
#include "LogLines.hpp"
#include "TextFieldSession.hpp"

#include "Kestrova/TextFields/ComposeBody.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;
using Platform::Element;
using Platform::milliseconds;
using Platform::Range;
using Platform::seconds;

namespace {

const std::string esc = "\x1b";

struct MailScenario : testing::Test {
    Simulation sim;
    Fixtures::MailCompose mail;

    void SetUp() override {
        Platform::Files::remove(Log::url());
        Layout::rebuild();
        TextMarkers::installPaths();
    }
    void compose(const std::string& body) {
        mail = Fixtures::mailCompose(sim.desktop, body);
        sim.runFor(milliseconds(1));
    }
    void startTap() {
        Engine::shared().start();
        sim.runFor(milliseconds(1));
    }
    void keys(std::string_view typed) { typeKeys(sim, typed); }
    std::string body() { return Platform::toUtf8(sim.desktop.text(mail.body)->value); }
    Range selection() { return sim.desktop.text(mail.body)->selection(); }
    // How often the compose window's own children were asked for: one per compose walk.
    long windowWalks() {
        auto accesses = sim.desktop.accesses(mail.window);
        return std::count_if(accesses.begin(), accesses.end(),
                             [](const AccessRecord& each) { return each.attribute == "AXChildren"; });
    }
};

TEST_F(MailScenario, TheBodyReadsWithPlainSpacesAndWithoutItsOwnLineBreak) {
    compose("Hi\u00A0there");
    EXPECT_EQ(body(), "Hi\u00A0there\n");
    EXPECT_EQ(TextMarkers::composeText(mail.body), "Hi there");
    auto snapshot = TextBridge::read(mail.body);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->text, "Hi there");
    EXPECT_EQ(snapshot->selection, (Range{8, 0}));
    // The body answers no plain text attribute: everything above came through markers.
    EXPECT_FALSE(sim.desktop.wasAccessed(mail.body, {"AXSelectedText"}));
}

TEST_F(MailScenario, OnlyAComposeWindowsWebAreaIsABody) {
    compose("Hi");
    auto viewer = Fixtures::mailViewer(sim.desktop, "A letter");
    auto page = Fixtures::chromiumEditor(sim.desktop, "text");
    struct Row {
        const char* name;
        Element element;
        std::optional<std::string> bundle;
        bool body;
    };
    const Row rows[] = {
        {"compose body", mail.body, "com.apple.mail", true},
        {"viewer window's message", viewer.message, "com.apple.mail", false},
        {"compose body of another bundle", mail.body, "com.example.Mailer", false},
        {"a header field", mail.subject, "com.apple.mail", false},
        {"a browser's web area", page.webArea, "org.chromium.Chromium", false},
    };
    for (auto& row : rows) {
        // Each question with its own window in front, as the key path asks it.
        sim.desktop.activate(row.element == viewer.message ? viewer.pid
                             : row.element == page.webArea ? page.pid
                                                           : mail.pid);
        EXPECT_EQ(ComposeBody::isBody(row.element, row.bundle), row.body) << row.name;
    }
    sim.desktop.activate(viewer.pid);
    EXPECT_FALSE(TextMarkers::isCompose(viewer.message));
    sim.desktop.activate(page.pid);
    EXPECT_FALSE(TextMarkers::isCompose(page.webArea));
    EXPECT_FALSE(TextMarkers::isCompose(page.editor)) << "not a web area";
}

// The walk takes at most 300 elements: header fields behind more than that are not found.
TEST_F(MailScenario, TheWindowWalkIsBounded) {
    auto withRole = [](const char* role) {
        ElementSpec spec;
        spec.role = role;
        return spec;
    };
    for (auto [groups, composing] : {std::pair{297, true}, {299, false}}) {
        ApplicationSpec spec;
        spec.bundleIdentifier = "com.apple.mail";
        spec.name = "Mail";
        ElementSpec window;
        window.role = "AXWindow";
        window.frame = {{0, 0}, {600, 400}};
        for (int i = 0; i < groups; ++i)
            window.children.push_back(withRole("AXGroup"));
        for (auto* field : {"To:", "Subject:"}) {
            auto header = Fixtures::textArea("", {{0, 0}, {600, 22}}, false);
            header.title = field;
            window.children.push_back(std::move(header));
        }
        auto body = withRole("AXWebArea");
        body.focused = true;
        window.children.push_back(std::move(body));
        spec.windows.push_back(std::move(window));
        auto pid = sim.desktop.launch(std::move(spec));
        sim.desktop.activate(pid);
        EXPECT_EQ(ComposeBody::isBody(sim.desktop.findByRole(pid, "AXWebArea"), "com.apple.mail"),
                  composing)
            << groups << " groups before the header fields";
        sim.desktop.terminate(pid);
    }
}

TEST_F(MailScenario, TheAnswerIsKeptPerProcessFifteenSecondsForAYesOneForANo) {
    compose("Hi");
    EXPECT_TRUE(TextMarkers::isCompose(mail.body));
    auto walks = windowWalks();
    EXPECT_EQ(walks, 1);
    // Another application's web area is no body, at once, and leaves the remembered answer alone.
    auto page = Fixtures::chromiumEditor(sim.desktop, "text");
    auto browserAccesses = sim.desktop.accesses(page.window).size();
    EXPECT_FALSE(TextMarkers::isCompose(page.webArea));
    EXPECT_EQ(sim.desktop.accesses(page.window).size(), browserAccesses);
    sim.desktop.activate(mail.pid);
    sim.runFor(seconds(14));
    EXPECT_TRUE(TextMarkers::isCompose(mail.body));
    EXPECT_EQ(windowWalks(), walks) << "a yes younger than 15 s is not walked again";
    sim.runFor(seconds(1.5));
    EXPECT_TRUE(TextMarkers::isCompose(mail.body));
    EXPECT_EQ(windowWalks(), walks + 1);

    // A no of the same process is trusted for one second only.
    auto viewer = Fixtures::mailViewer(sim.desktop, "A letter");
    EXPECT_FALSE(TextMarkers::isCompose(viewer.message));
    EXPECT_FALSE(TextMarkers::isCompose(viewer.message));
    auto viewerWalks = [&] {
        auto accesses = sim.desktop.accesses(viewer.window);
        return std::count_if(accesses.begin(), accesses.end(),
                             [](const AccessRecord& each) { return each.attribute == "AXChildren"; });
    };
    EXPECT_EQ(viewerWalks(), 1);
    sim.runFor(seconds(1.1));
    EXPECT_FALSE(TextMarkers::isCompose(viewer.message));
    EXPECT_EQ(viewerWalks(), 2);
}

TEST_F(MailScenario, TheSelectionIsWalkedFromTheFirstMarker) {
    compose("abc def");
    struct Row {
        long long location, length;
        Range landed;
    };
    // Past the last marker the walk ends where it could: a caret there, and a start it never got
    // to stays at the first marker.
    const Row rows[] = {
        {0, 0, {0, 0}}, {2, 3, {2, 3}}, {7, 0, {7, 0}}, {40, 0, {8, 0}}, {40, 2, {0, 8}}, {6, 9, {6, 2}},
    };
    for (auto& row : rows) {
        EXPECT_TRUE(TextMarkers::setComposeSelection(mail.body, row.location, row.length)) << row.location;
        EXPECT_EQ(selection(), row.landed) << row.location << "," << row.length;
    }
    EXPECT_TRUE(AX::setRange(mail.body, 1, 2, std::nullopt));
    EXPECT_EQ(AX::range(mail.body, "AXSelectedTextRange"), (Range{1, 2}));
}

struct KeysCase {
    const char* name;
    std::string body;
    std::string typed;    // from Insert mode with the caret at the end; \x1b is Esc
    std::string expected; // the body as Mail holds it, its own final line break included
};

using TestSupport::PrintTo; // the rows print by name

const KeysCase keysCases[] = {
    {"DeleteWord", "Dear Sam,\nthanks", "\x1bggdw", "Sam,\nthanks\n"},
    {"AppendAndType", "Dear Sam,\nthanks", "\x1bggAx\x1b", "Dear Sam,x\nthanks\n"},
    {"DeleteLine", "Dear Sam,\nthanks\nBo", "\x1bkdd", "Dear Sam,\nBo\n"},
    // A space typed at a paragraph's end is Mail's no-break space; the text reads the same.
    {"TypedSpacesStayPlainText", "Hi", esc + "A there " + esc + "0x", "i there\u00A0\n"},
};

class MailKeys : public MailScenario, public testing::WithParamInterface<KeysCase> {};

TEST_P(MailKeys, KeysEditTheBody) {
    auto& row = GetParam();
    compose(row.body);
    startTap();
    keys(row.typed);
    EXPECT_EQ(body(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Compose, MailKeys, testing::ValuesIn(keysCases),
                         [](auto& info) { return std::string(info.param.name); });

TEST_F(MailScenario, VisualModeShowsItsSelectionInTheBody) {
    compose("Dear Sam,\nthanks");
    startTap();
    keys("\x1bggwvl");
    EXPECT_EQ(selection(), (Range{5, 2}));
    keys("y0P");
    EXPECT_EQ(body(), "SaDear Sam,\nthanks\n");
}

TEST_F(MailScenario, AnUnreadableBodySwallowsNormalModeLetters) {
    compose("Hi");
    startTap();
    keys("\x1b");
    sim.desktop.setMarkerRangeFunctions(false); // no marker range comes apart: no selection reads
    keys("x");
    EXPECT_EQ(body(), "Hi\n") << "the letter is not typed into the mail";
    auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "compose body unreadable, key swallowed"), lines.end());
}

TEST_F(MailScenario, TheBodysElementMayBeReplacedBetweenKeys) {
    compose("one two three");
    startTap();
    keys(esc + "0");
    mail.body = sim.desktop.replace(mail.body);
    keys("dw");
    EXPECT_EQ(body(), "two three\n");
}

} // namespace
