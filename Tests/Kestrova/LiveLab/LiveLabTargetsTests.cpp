/*
 * Checks the way from a target's key to a field that is ready for typing. A table entry gives the
 * application, role, position and optional match text; focusInput opens the application, closes
 * sheets, waits and focuses the field that the search of its element tree finds. Each test builds
 * its own simulated desktop, with the knobs filled in beforehand because they are passed to its
 * constructor, and then reads the desktop and the log. Reading the table also writes the document
 * the editors open, so it has to come before the opening. The remaining tests cover the local web
 * pages and the text descriptions of applications.
 */
#include "LiveLab/LiveLabWorld.hpp"

#include "Kestrova/Click/ElementFinder.hpp"
#include "Platform/Process.hpp"
#include "Platform/Sim/Fixtures.hpp"

using Kestrova::LiveLab;
using namespace Platform::Sim;
namespace Files = Platform::Files;

namespace {

// Neighbouring literals without a comma between them form one element, so the list has six entries
// for six lines of the page. A comma put between two such pieces would add a line break and change
// the page's length.
const std::vector<std::string> fieldsPageLines = {
    "<html><body style='margin:8px;font:14px monospace'>",
    "<textarea id=ta rows=8 cols=60 autocomplete=off spellcheck=false></textarea><br>",
    "<div id=ce contenteditable spellcheck=false style='white-space:pre-wrap;border:1px solid "
    "#888;min-height:120px;width:480px'></div><br>",
    "<div id=pm contenteditable spellcheck=false style='white-space:pre-wrap;border:1px solid "
    "#888;min-height:120px;width:480px'><p><br></p></div><br>",
    "<input id=in type=text size=60 autocomplete=off spellcheck=false><br><input id=se type=search size=60 "
    "autocomplete=off spellcheck=false>",
    "</body></html>",
};

// Puts a line break between the lines and none after the last. The test on the page as a file
// compares every byte, so the missing final break matters.
std::string fieldsPage() {
    std::string page;
    for (auto& line : fieldsPageLines)
        page += (page.empty() ? "" : "\n") + line;
    return page;
}

// The page is appended as it is, without escapes. That is enough for the small pages used here,
// which contain neither a percent sign nor a number sign.
std::string dataURL(const std::string& html) {
    return "data:text/html;charset=utf-8," + html;
}

// One attribute of an element as the desktop holds it.
std::string stringAttribute(Platform::Element element, const char* name) {
    // An attribute that holds something other than text comes back as an empty string, so
    // comparing with a non-empty name also shows that the attribute was there.
    Platform::AXValue value;
    Platform::accessibility().copyAttribute(element, name, value);
    auto* text = value.get<std::string>();
    return text ? *text : std::string();
}

} // namespace

TEST(LiveLabTargets, ReadingTheTableMakesTheLiveFolderAndKeepsAnExistingDocument) {
    LiveLabWorld world;
    auto folder = Files::join(Kestrova::SupportFolder::path(), "live");
    // Makes sure that the folder does not come from the world's own setup, so the call below must
    // be what creates it.
    ASSERT_FALSE(Files::exists(folder));
    auto table = LiveLab::targets();
    EXPECT_EQ(table.size(), 20u);
    EXPECT_EQ(Files::read(Files::join(folder, "kestrova-live.txt")), "hello");
    // Stands for a document the user has changed. The second reading of the table must find it and
    // leave it alone; only a missing document is written anew with "hello".
    Files::writeAtomically(Files::join(folder, "kestrova-live.txt"), "mine");
    LiveLab::targets();
    EXPECT_EQ(Files::read(Files::join(folder, "kestrova-live.txt")), "mine");

    auto& quill = table.at("quill");
    EXPECT_EQ(quill.name, "Quill Notes");
    EXPECT_EQ(quill.bundleID, "com.example.QuillNotes");
    EXPECT_TRUE(quill.multiline);
    EXPECT_EQ(quill.role, "AXTextArea");
    EXPECT_EQ(quill.nth, 0);
    EXPECT_FALSE(quill.match);
    EXPECT_EQ(table.at("vscode").match, "kestrova-live-vscode.txt");
    EXPECT_EQ(table.at("obsidian").match, "cm-content");
    EXPECT_EQ(table.at("safari-input").role, "AXTextField");
    EXPECT_FALSE(table.at("safari-input").multiline);
    // Positions count from zero, so 1 asks for the second element that fits, as the search test
    // below shows.
    EXPECT_EQ(table.at("safari-pm").nth, 1);
    EXPECT_EQ(table.at("mail").role, "AXWebArea");
}

TEST(LiveLabTargets, TheFieldsPageIsEncodedForAQueryAndDecodesToItsSixLines) {
    LiveLabWorld world;
    auto& url = LiveLab::webFields();
    const std::string prefix = "data:text/html;charset=utf-8,";
    ASSERT_TRUE(url.starts_with(prefix));
    // Fixes the length of the expected page, so a slip in the list at the top is noticed apart
    // from any fault in the encoding.
    EXPECT_EQ(fieldsPage().size(), 565u);
    EXPECT_TRUE(url.starts_with(prefix + "%3Chtml%3E%3Cbody%20style='margin:8px;font:14px%20monospace'%3E%0A"
                                         "%3Ctextarea%20id=ta%20rows=8"));
    // The number sign of the colour has to be escaped. Left as it is, it would begin the fragment
    // of the address and cut the page off at that point.
    EXPECT_NE(url.find("border:1px%20solid%20%23888;"), std::string::npos);
    // Characters that may stand in the address unescaped, besides letters and digits. The percent
    // sign is among them because it introduces each escape; spaces, line breaks, angle brackets
    // and number signs are not.
    const std::string kept = "!$&'()*+,-./:;=?@_~%";
    for (char c : url.substr(prefix.size()))
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || kept.find(c) != std::string::npos) << c;
    // The same address on a second call shows that the text is kept and handed out by reference,
    // not built again.
    EXPECT_EQ(&LiveLab::webFields(), &url);

    // localPage drops everything up to the first comma, decodes the rest, writes it to the named
    // file in the live folder and returns the path.
    auto fields = LiveLab::localPage(url, "fields.html");
    EXPECT_EQ(fields, Files::join(Files::join(Kestrova::SupportFolder::path(), "live"), "fields.html"));
    EXPECT_EQ(Files::read(fields), fieldsPage());
    auto page = LiveLab::localPage(LiveLab::plainPage, "page.html");
    EXPECT_EQ(LiveLab::plainPage.size(), 152u);
    // The plain page can be compared without decoding, since what follows its comma is expected to
    // reach the file unchanged.
    EXPECT_EQ(Files::read(page), LiveLab::plainPage.substr(LiveLab::plainPage.find(',') + 1));
    // Without a comma the whole content is the page; a broken escape is written as it stands.
    EXPECT_EQ(Files::read(LiveLab::localPage("a%20b", "x.html")), "a b");
    EXPECT_EQ(Files::read(LiveLab::localPage("data:,100%", "y.html")), "100%");
    EXPECT_EQ(Files::read(LiveLab::localPage("", "z.html")), "");
}

TEST(LiveLabTargets, TheSearchGoesBreadthFirstAndSkipsUnreadableAndPasswordFields) {
    LiveLabWorld world;
    auto pageWith = [&](const std::string& html) {
        LiveLab::shellOpen({"-a", "Safari", dataURL(html)});
        return *livePid(world.sim.desktop, "com.apple.Safari");
    };
    auto pid = pageWith("<textarea id=one></textarea><input id=pw type=password><input id=name type=text>"
                        "<textarea id=two></textarea>");
    // No match text means that the role alone decides. The two text areas are counted past the
    // inputs between them, so position 1 is the one called "two".
    auto second = LiveLab::firstTextInput(pid, "AXTextArea", 1, std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(stringAttribute(*second, "AXDOMIdentifier"), "two");
    // A password field reports a text field's role; it is never the one typed into.
    auto input = LiveLab::firstTextInput(pid, "AXTextField", 0, std::nullopt);
    ASSERT_TRUE(input);
    // The password field comes first on the page, yet position 0 gives the field after it. Skipped
    // fields are therefore not counted either.
    EXPECT_EQ(stringAttribute(*input, "AXDOMIdentifier"), "name");
    // Here the role fits but no element carries the match text, so there is no result; the search
    // does not fall back to the first text area.
    EXPECT_FALSE(LiveLab::firstTextInput(pid, "AXTextArea", 0, std::string("cm-content")));
}

TEST(LiveLabTargets, AFieldWithoutAReadableSelectionIsNoInput) {
    LiveAppKnobs knobs;
    knobs.unreadableSelection = true;
    LiveLabWorld world(knobs);
    // Called for its effect, not its result: it writes the document that the open command below
    // needs.
    LiveLab::targets();
    world.onWorker<bool>([] {
        LiveLab::shellOpen({"-a", "TextEdit", Files::join(LiveLab::liveFolder(), "kestrova-live.txt")});
        return true;
    });
    auto pid = livePid(world.sim.desktop, "com.apple.TextEdit");
    // Shows that the application did start, so the missing result below is due to the unreadable
    // selection and not to an absent process.
    ASSERT_TRUE(pid);
    EXPECT_FALSE(LiveLab::firstTextInput(*pid, "AXTextArea", 0, std::nullopt));
}

TEST(LiveLabTargets, EditorsMatchByTheirDescriptionOrClassList) {
    LiveLabWorld world;
    // Kept in a variable because target below refers to an entry inside it.
    auto table = LiveLab::targets();
    for (auto* key : {"vscode", "obsidian"}) {
        SCOPED_TRACE(key);
        auto& target = table.at(key);
        auto field =
            world.onWorker<std::optional<LiveLab::Field>>([&] { return LiveLab::focusInput(target); });
        ASSERT_TRUE(field);
        EXPECT_EQ(world.text(field->element), "hello");
        // The same process and role with a different file name finds nothing, which proves that
        // the match text decides and not just the role.
        EXPECT_FALSE(
            LiveLab::firstTextInput(field->pid, "AXTextArea", 0, std::string("kestrova-live-other.txt")));
    }
    auto vscode = *livePid(world.sim.desktop, "com.microsoft.VSCode");
    EXPECT_TRUE(LiveLab::firstTextInput(vscode, "AXTextArea", 0, std::string("kestrova-live-vscode.txt")));
    // Class names are compared as whole words. The name "cm-line" is refused although
    // "cm-lineWrapping" begins with it, while the full name is found.
    EXPECT_FALSE(LiveLab::firstTextInput(vscode, "AXTextArea", 0, std::string("cm-line")));
    EXPECT_TRUE(LiveLab::firstTextInput(vscode, "AXTextArea", 0, std::string("cm-lineWrapping")));
}

TEST(LiveLabTargets, EveryTargetOpensAndFocusesItsField) {
    for (auto& key :
         {"textedit",  "notes",     "safari",       "chrome",   "safari-ce", "safari-pm", "safari-input",
          "chrome-ce", "chrome-pm", "chrome-input", "xcode",    "stickies",  "vscode",    "coteditor",
          "markedit",  "firefox",   "firefox-ce",   "obsidian", "mail",      "quill"}) {
        SCOPED_TRACE(key);
        LiveLabWorld world;
        auto target = LiveLab::targets().at(key);
        auto field =
            world.onWorker<std::optional<LiveLab::Field>>([&] { return LiveLab::focusInput(target); });
        ASSERT_TRUE(field);
        // The role alone could belong to another field of the same kind, so the next two checks
        // also ask for this very element to have the focus and for its application to be in front.
        EXPECT_EQ(stringAttribute(field->element, "AXRole"), target.role);
        EXPECT_EQ(world.sim.desktop.focusedElement(field->pid), field->element);
        EXPECT_EQ(world.sim.desktop.frontmostPid(), field->pid);
        // Notes is the one target that needs a new note before there is a field to type in, so the
        // shortcut is expected once there and not at all elsewhere. Keycode 45 is the N key.
        EXPECT_EQ(world.loggedStarting("live: posting Cmd+N keycode 45"),
                  key == std::string("notes") ? 1 : 0);
    }
}

TEST(LiveLabTargets, SheetsInFrontOfTheFieldAreClosedWithOrWithoutADefaultButton) {
    for (bool defaultButton : {true, false}) {
        SCOPED_TRACE(defaultButton);
        LiveAppKnobs knobs;
        // Two sheets, so closing the first is not enough: the lab has to look again before it goes
        // for the field.
        knobs.sheets = 2;
        knobs.sheetDefaultButton = defaultButton;
        LiveLabWorld world(knobs);
        auto target = LiveLab::targets().at("textedit");
        auto field =
            world.onWorker<std::optional<LiveLab::Field>>([&] { return LiveLab::focusInput(target); });
        ASSERT_TRUE(field);
        EXPECT_EQ(logged("live: dismissed sheet pressed=true"), 2u);
        EXPECT_EQ(world.loggedStarting("live: dismissed sheet pressed=false"), 0);
        // Two actions for two sheets means one press each, with no second try and no press on
        // anything else.
        auto pressed = world.sim.desktop.performedActions();
        ASSERT_EQ(pressed.size(), 2u);
        EXPECT_EQ(stringAttribute(field->element, "AXRole"), "AXTextArea");
        EXPECT_EQ(world.sim.desktop.focusedElement(field->pid), field->element);
    }
}

TEST(LiveLabTargets, AFieldThatComesLateIsWaitedFor) {
    LiveAppKnobs knobs;
    // The window is there at once and only the field is late, so the lab cannot take an open
    // window as a sign that it may type.
    knobs.fieldAfter = Platform::seconds(8);
    LiveLabWorld world(knobs);
    auto target = LiveLab::targets().at("coteditor");
    auto field = world.onWorker<std::optional<LiveLab::Field>>([&] { return LiveLab::focusInput(target); });
    ASSERT_TRUE(field);
    EXPECT_EQ(world.text(field->element), "hello");
    // At least two such lines show that the search is repeated. The description in them lists the
    // window but no field, which is the state that has to be waited out.
    EXPECT_GE(world.loggedStarting("live: no text input yet in pid " + std::to_string(field->pid) +
                                   ": appChildren=[AXWindow/CotEditor] focusedWindow=AXWindow windows=1"),
              2);
}

TEST(LiveLabTargets, AnApplicationNeverInFrontIsUsedAfterTheWaitAndOneLateInFrontOnceItIs) {
    for (auto front : {LiveFront::never, LiveFront::late}) {
        LiveAppKnobs knobs;
        knobs.front = front;
        LiveLabWorld world(knobs);
        // Opened first so that another application holds the front while Stickies starts.
        auto other = Fixtures::textEdit(world.sim.desktop, "the user's");
        auto target = LiveLab::targets().at("stickies");
        auto started = Platform::Clock::now();
        auto field =
            world.onWorker<std::optional<LiveLab::Field>>([&] { return LiveLab::focusInput(target); });
        ASSERT_TRUE(field);
        if (front == LiveFront::never) {
            // When the front never comes, the wait runs its full 25 seconds and the field is
            // returned all the same. A caller must therefore check what is in front before it
            // posts keys; a result from focusInput does not promise it.
            EXPECT_GE(Platform::Clock::now() - started, Platform::seconds(25));
            EXPECT_EQ(world.sim.desktop.frontmostPid(), other.pid);
        } else {
            // Coming to the front ends the wait early, so a slow application does not cost the
            // full time.
            EXPECT_LT(Platform::Clock::now() - started, Platform::seconds(25));
            EXPECT_EQ(world.sim.desktop.frontmostPid(), field->pid);
        }
    }
}

TEST(LiveLabTargets, AMissingDocumentOpensNothing) {
    LiveLabWorld world;
    auto target = LiveLab::targets().at("textedit");
    auto document = Files::join(LiveLab::liveFolder(), "kestrova-live.txt");
    // Removed after the table has been read, since reading it would write the document again. The
    // copy in target stays usable.
    Files::remove(document);
    // Runs the open command directly first, to fix what it answers for a missing file: status 1
    // and one line of error text. The lab's own call after it then meets that same failure.
    auto opened = world.onWorker<Platform::ProcessResult>([&] {
        return Platform::runProcess({"/usr/bin/open", {"-a", "TextEdit", document}}, Platform::seconds(5));
    });
    EXPECT_EQ(opened.status, 1);
    EXPECT_EQ(opened.errorOutput, "The file " + document + " does not exist.\n");
    auto field = world.onWorker<std::optional<LiveLab::Field>>([&] { return LiveLab::focusInput(target); });
    EXPECT_FALSE(field);
    EXPECT_FALSE(livePid(world.sim.desktop, "com.apple.TextEdit"));
    // The last command must be the lab's open with the document's path, which shows that it tried
    // the opening once more and started no other tool after it failed.
    EXPECT_EQ(world.sim.desktop.toolInvocations().back(), "/usr/bin/open -a TextEdit " + document);
}

TEST(LiveLabTargets, AnOpenThatNeverEndsIsStoppedAfterThirtySeconds) {
    LiveAppKnobs knobs;
    knobs.openNeverEnds = true;
    LiveLabWorld world(knobs);
    auto started = Platform::Clock::now();
    world.onWorker<bool>([] {
        LiveLab::shellOpen({"-a", "TextEdit"});
        return true;
    });
    auto waited = Platform::Clock::now() - started;
    // The lower bound shows that the command got its full 30 seconds. The upper one leaves 5
    // seconds for stopping it and rules out a second wait of the same length.
    EXPECT_GE(waited, Platform::seconds(30));
    EXPECT_LT(waited, Platform::seconds(35));
    EXPECT_EQ(logged("live: /usr/bin/open did not end within 30 s: stopped"), 1u);
}

TEST(LiveLabTargets, AWebAreaIsClickedBelowItsTopOnlyWhereItIsTheTargetsOwn) {
    {
        // The block ends this world before the one with other knobs is made, so the clicks counted
        // here cannot appear there.
        LiveLabWorld world;
        auto field = world.onWorker<std::optional<LiveLab::Field>>(
            [] { return LiveLab::focusInput(LiveLab::targets().at("mail")); });
        ASSERT_TRUE(field);
        auto clicks = world.sim.desktop.clicks();
        ASSERT_EQ(clicks.size(), 1u);
        // The click is expected in the middle of the width and 20 points below the top: x is 220 +
        // 600 / 2 = 520 and y is 210 + 20 = 230.
        Platform::Rect frame{{220, 210}, {600, 380}}; // the compose body's
        EXPECT_EQ(clicks[0].pid, field->pid);
        EXPECT_EQ(clicks[0].at,
                  (Platform::Point{frame.origin.x + frame.size.width / 2, frame.origin.y + 20}));
        EXPECT_EQ(clicks[0].element, field->element);
    }
    // The compose window never came forward: the point is the other application's window.
    LiveAppKnobs knobs;
    knobs.front = LiveFront::never;
    LiveLabWorld world(knobs);
    auto other = Fixtures::textEdit(world.sim.desktop, "the user's");
    auto field = world.onWorker<std::optional<LiveLab::Field>>(
        [] { return LiveLab::focusInput(LiveLab::targets().at("mail")); });
    ASSERT_TRUE(field);
    // The field is still returned but no click is made at all, since a click goes to whatever lies
    // at that point of the screen, which here is the user's own window.
    EXPECT_TRUE(world.sim.desktop.clicks().empty());
    EXPECT_EQ(world.loggedStarting("live: not clicking the web area of Mail"), 1);
    EXPECT_EQ(world.text(other.textArea), "the user's");
}

TEST(LiveLabTargets, TheTreeDescriptionAndTheMenuItemTitles) {
    LiveLabWorld world;
    Platform::Sim::ApplicationSpec bare;
    bare.bundleIdentifier = "com.example.Bare";
    bare.name = "Bare";
    auto pid = world.sim.desktop.launch(bare);
    // An application without windows gives empty brackets, nil and 0, so a log line written too
    // early in a launch can still be read.
    EXPECT_EQ(LiveLab::describeTree(pid), "appChildren=[] focusedWindow=nil windows=0");
    auto app = Fixtures::textEdit(world.sim.desktop);
    EXPECT_EQ(LiveLab::describeTree(app.pid),
              "appChildren=[AXWindow/Untitled] focusedWindow=AXWindow windows=1");

    // The role decides which titles are kept, and their order stays: the button between the two
    // menu items is dropped, which leaves Open and Quit.
    std::vector<Kestrova::Hint> hints = {{{}, {}, "Open", "AXMenuItem", "a"},
                                         {{}, {}, "OK", "AXButton", "s"},
                                         {{}, {}, "Quit", "AXMenuItem", "d"}};
    EXPECT_EQ(LiveLab::menuItemTitles(hints), (std::vector<std::string>{"Open", "Quit"}));
}

TEST(LiveLabTargets, TheProbeDescribesEveryOrdinaryApplicationInWorkspaceOrder) {
    LiveLabWorld world;
    auto editor = Fixtures::textEdit(world.sim.desktop);
    Platform::Sim::ApplicationSpec helper;
    helper.bundleIdentifier = "com.example.Helper";
    helper.name = "Helper";
    // An accessory application is no ordinary one, so the probe must leave it out. It gets a name
    // so that its absence can be checked by searching the report.
    helper.activationPolicy = Platform::ActivationPolicy::Accessory;
    world.sim.desktop.launch(helper);
    // The name is left unset on purpose; the report shows a question mark in its place, and only
    // the pid tells which application is meant.
    Platform::Sim::ApplicationSpec unnamed;
    unnamed.bundleIdentifier = "com.example.Unnamed";
    auto nameless = world.sim.desktop.launch(unnamed);
    ASSERT_TRUE(world.request("probe"));
    auto report = LiveLabWorld::report("live-probe.log").value_or("");
    EXPECT_TRUE(report.starts_with("probe\n")) << report;
    auto textEdit = report.find("TextEdit pid=" + std::to_string(editor.pid) +
                                ": appChildren=[AXWindow/Untitled] focusedWindow=AXWindow windows=1\n");
    auto question =
        report.find("? pid=" + std::to_string(nameless) + ": appChildren=[] focusedWindow=nil windows=0\n");
    EXPECT_NE(textEdit, std::string::npos) << report;
    EXPECT_NE(question, std::string::npos) << report;
    // TextEdit was launched before the unnamed application and has to come before it in the
    // report.
    EXPECT_LT(textEdit, question);
    EXPECT_EQ(report.find("Helper"), std::string::npos) << report;
}
