// The accessibility experiments end to end: the named experiment runs on the live lab's worker
// against the simulated TextEdit or a Chromium rich editor, with the program's tap running, and
// the report says what the field answered.

#include "AgentScenario.hpp"
#include "LiveLab/LiveLabWorld.hpp"

#include "Kestrova/Support/AX.hpp"
#include "KestrovaSim/LiveCommand.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <regex>
#include <sstream>

using Kestrova::LiveLab;
using namespace Platform::Sim;
using Platform::Element;
using Platform::Event;
namespace Files = Platform::Files;

namespace {

// Calls the experiment directly and returns its report as text, so no log file is involved. It
// runs on the worker because the experiment waits for the application and the tap. The arguments
// are captured by reference, which holds because onWorker hands back the result before this
// function returns.
std::string experiment(LiveLabWorld& world, const std::string& key, const std::string& name) {
    return world.onWorker<std::string>([&] { return LiveLab::shared().experiment(key, name); });
}

// The first line of a report. A run that fails early has this line and its failure and nothing
// else.
std::string header(const std::string& name, const std::string& key) {
    return "experiment " + name + " in " + key + "\n";
}

// The opening of a report on the simulated TextEdit: the field's role and classes, then the length
// and text of what it held, "hello" with 5 units. Experiments put this text back at the end, so
// the same opening holds for the next one in the same world.
std::string textEditFrame(const std::string& name) {
    return header(name, "textedit") +
           "role=AXTextArea subrole=- dom=- classes=-\noriginal value (5): hello\n";
}

// Moves on by one character after each match, so overlapping matches count as well.
long occurrences(const std::string& text, const std::string& part) {
    long found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// A Chromium browser page with a plain text area and, second, a rich editor of paragraph blocks
// showing its placeholder while empty: what "chrome-ce" finds as its field.
struct ChromiumPage {
    int pid = 0;
    Element editor;
    std::string bundle;
};

// Builds the page from the inside out, launches the browser with it and leaves the editor focused
// in the frontmost application. The browser is thus running, with its field in place, before an
// experiment looks for "chrome-ce".
ChromiumPage chromiumPage(Desktop& desktop) {
    auto editor = Fixtures::webEditor("", {"tiptap", "ProseMirror"}, {true, "paragraph"},
                                      Platform::toUtf16(Fixtures::richEditorPlaceholder));
    // The placeholder is the editor's description too, which is where the "tree" report takes its
    // desc from.
    editor.attributes["AXDescription"] = std::string(Fixtures::richEditorPlaceholder);
    editor.frame = {{220, 330}, {600, 200}};
    ElementSpec page;
    page.role = "AXWebArea";
    page.frame = {{200, 150}, {640, 450}};
    page.attributes["ChromeAXNodeId"] = std::string("1");
    // The order of the children counts: the plain text area is first and the rich editor second,
    // and the lookup after the launch goes by that position.
    page.children = {Fixtures::textArea("", {{220, 170}, {600, 140}}), std::move(editor)};
    ElementSpec window;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.title = "Fields";
    window.frame = {{200, 120}, {640, 480}};
    window.children = {std::move(page)};

    ChromiumPage made;
    made.bundle = Files::join(desktop.systemRoot(), "Applications/Google Chrome.app");
    // These folders exist on the simulated disk so that "who" has something to list. Helpers is
    // made first, yet the report names Chromium Framework.framework first, so the list is not in
    // the order of creation.
    for (auto* framework : {"Helpers", "Chromium Framework.framework"})
        Files::createDirectories(Files::join(made.bundle, std::string("Contents/Frameworks/") + framework));
    ApplicationSpec spec;
    spec.bundleIdentifier = "com.google.Chrome";
    spec.name = "Google Chrome";
    spec.bundleURL = "file://" + made.bundle + "/";
    spec.windows = {std::move(window)};
    // Takes over the whole specification, so `spec` is not to be used afterwards. Elements can be
    // looked up only from here on, as they belong to the running application.
    made.pid = desktop.launch(std::move(spec));
    // Index 1 is the second AXTextArea of the page, the rich editor; index 0 would give the plain
    // one.
    made.editor = desktop.findByRole(made.pid, "AXTextArea", 1);
    desktop.activate(made.pid);
    desktop.focus(made.editor);
    return made;
}

// What a name's report holds, in TextEdit and in the Chromium editor.
struct Expected {
    // The parts are searched for in the report one by one, in no fixed order and without covering
    // the rest of it. An empty `textEdit` list marks a name that is no experiment.
    std::string name;
    std::vector<std::string> textEdit, chromium;
};

const std::vector<Expected>& expectations() {
    static const std::vector<Expected> rows = {
        {"offsets",
         {"\ntext ab\u23CEcd\u23CE -> value read back ab\u23CEcd\u23CE (6 vs 6)\n  caret after write: 6,0 "
          "line=2\n"
          "  set 0: after 30ms 0,0 line=0 | after 380ms 0,0 line=0\n"},
         {"\ntext ab\u23CEcd\u23CE -> value read back ab\u23CEcd\u23CE (6 vs 6)\n  caret after write: 6,0 "
          "line=2\n",
          "  set 6: after 30ms 6,0 line=2 | after 380ms 6,0 line=2\n\ntext line one"}},
        {"write",
         {"\nbefore write, caret set to 3: 3,0 line=1\n  immediately after value write: 5,0 line=2\n"
          "  100ms: 5,0 line=2\n  after setRange(2) 20ms: 2,0 line=1\n  after setRange 420ms: 2,0 line=1\n"},
         {"\nbefore write, caret set to 6: 6,0 line=0\n  immediately after value write: 31,0 line=2\n"}},
        // Right once more than the text has units: the last press stays at the end.
        {"arrows",
         {"  Right #10: 10,0 line=3\n  Right #11: 10,0 line=3\n  Up #1: 6,0 line=2\n",
          "  Right #8: 7,0 line=3\n  Up #1: 4,0 line=2\n  Up #2: 3,0 line=1\n  Up #3: 0,0 line=0\n"},
         {"\ntext ab\u23CE\u23CE\u23CEcd: start 0,0 line=0\n  Right #1: 1,0 line=0\n"}},
        {"who",
         {"ChromeAXNodeId: nil  markers: false\nDOM id - classes -\nchildren []\nbundle ",
          "/Applications/TextEdit.app\nframeworks \n"},
         {"ChromeAXNodeId: Optional(412)  markers: true\nDOM id editor classes tiptap.ProseMirror\n"
          "children [\"AXGroup\"]\nbundle ",
          "/Applications/Google Chrome.app\nframeworks Chromium Framework.framework, Helpers\n"}},
        {"names",
         {"attributes: AXRole, AXParent, AXChildren, ",
          "\nparameterized: AXStringForRange, AXBoundsForRange, AXLineForIndex, AXRangeForLine\n"},
         {", AXSelectedTextMarkerRange, ", ", AXUIElementForTextMarker, AXLineForTextMarker\n"}},
        // The walk ends at the first offset without a marker: at once without markers, one past the
        // end with them.
        {"markers",
         {"\ntext ab\u23CEcd\u23CE value ab\u23CEcd\u23CE (6)\n  marker 0: nil (walk ended)\n"},
         {"\ntext ab\u23CEcd\u23CE value ab\u23CEcd\u23CE (6)\n  document length by markers: 6\n",
          "  marker 6: set=true -> AXSelectedTextRange 6,0 line=2 | marker offset 6\n"
          "  marker 7: nil (walk ended)\n"}},
        {"setrange",
         {"\ntext x\u23CE value x\u23CE (2)\n  set 0: ok=true ", "  set 2: ok=true ", "  mismatches: 0\n"},
         {"\ntext x\u23CE value x\u23CE (2)\n  set 0: ok=true ", "  mismatches: 0\n"}},
        {"replace",
         {"\ntext ab\u23CEcd select 0,3 ok=true -> 0,3 line=1\n  AXSelectedText set result 0\n"
          "  +0ms value cd caret 0,0 line=0\n  +20ms value cd caret 0,0 line=0\n",
          "  +500ms value abcdefhij\u23CEabcdefghij caret 6,0 line=0\n"},
         {"  +250ms value b\u23CE\u23CEcd caret 0,0 line=0\n"}},
        // Written as debug forms; an empty rich editor answers its placeholder as its value.
        {"empty",
         {"wrote \"\": value \"\" placeholder \"<nil>\" numberOfCharacters 0 caret 0,0 line=0\n"
          "wrote \"\\n\": value \"\\n\" placeholder \"<nil>\" numberOfCharacters 1 caret 1,0 line=1\n"},
         {"wrote \"\": value \"Write something\u2026\" placeholder \"<nil>\" numberOfCharacters 0 caret 0,0 "
          "line=0\n"}},
        {"tree",
         {"\nwrote \"\"\nAXTextArea value=\"\" title=\"\"\n\nwrote \"a\\n\\nb\"\nAXTextArea "
          "value=\"a\\n\\nb\" title=\"\"\n"},
         {"\nwrote \"a\\n\\nb\"\nAXTextArea value=\"a\\n\\nb\" classes=tiptap.ProseMirror desc=\"Write "
          "something\u2026\" title=\"\"\n  AXGroup classes=paragraph title=\"\"\n    AXStaticText "
          "value=\"a\" "
          "title=\"\"\n  AXGroup classes=paragraph.is-empty title=\"\"\n"}},
        {"roundtrip",
         {"\"short\\nagain\\n\\nZ\" -> \"short\\nagain\\n\\nZ\"  paragraphs \n"},
         {"\"short\\nagain\\n\\nZ\" -> \"short\\nagain\\n\\nZ\"  paragraphs [short][again][][Z]\n",
          "\"\\nab\" -> \"\\nab\"  paragraphs [][ab]\n"}},
        {"endcaret",
         {"\ntext \"ab\\n\\n\" value \"ab\\n\\n\" setRange(4) ok=true -> raw 4,0 line=2 | markers 4,0 marker "
          "line "
          "nil\n  after typing a key: value \"ab\\n\\nz\"\n"},
         {"\ntext \"ab\\n\\n\" value \"ab\\n\\n\" setRange(4) ok=true -> raw 4,0 line=2 | markers 4,0 marker "
          "line "
          "2\n  marker distance to document end: 0\n  after typing a key: value \"ab\\n\\nz\"\n"}},
        {"endmarkers",
         {"\ntext \"ab\\n\\n\" value \"ab\\n\\n\"\nno start\n"},
         {"\ntext \"ab\\n\\n\" value \"ab\\n\\n\"\n"
          "  step 0: marker line 0 distance 0 -> caret AX 0,0 line=0 line-by-insertion 0\n"
          "  step 1: marker line 0 distance 1 -> caret AX 1,0 line=0 line-by-insertion 0\n"
          "  step 2: marker line 0 distance 2 -> caret AX 2,0 line=0 line-by-insertion 0\n"
          "  step 3: marker line 1 distance 3 -> caret AX 3,0 line=1 line-by-insertion 1\n"
          "  step 4: marker line 2 distance 4 -> caret AX 4,0 line=2 line-by-insertion 2\n"
          "  (no next)\n  END marker: line 2 distance 4 -> caret 4,0 line=2\n"}},
        {"endarrow",
         {"\ntext \"ab\\n\\n\": at 3: markers 3\n  after Right: markers 4 line nil\n  typed: "
          "\"ab\\n\\nz\"\n"},
         {"\ntext \"ab\\n\\n\": at 3: markers 3\n  after Right: markers 4 line 2\n  typed: \"ab\\n\\nz\"\n"}},
        {"enter",
         {"start value \"ab\" caret 2\nparagraphs: \n",
          "after shift+Return #3: value \"ab\\n\\n\\n\" (5) caret 5 paragraphs: \n"
          "after typing a key: \"ab\\n\\n\\nz\" caret 6 paragraphs: \n"},
         {"start value \"ab\" caret 2\nparagraphs: [ab]\n",
          "after shift+Return #1: value \"ab\\n\" (3) caret 3 paragraphs: [ab] []\n",
          "after typing a key: \"ab\\n\\n\\nz\" caret 6 paragraphs: [ab] [] [] [z]\n"}},
        {"typedstruct",
         {"\ntyped \"ab\\n\\ny\": value \"ab\\n\\ny\" (5) paragraphs \n  no markers\n"},
         {"\ntyped \"ab\\n\\ny\": value \"ab\\n\\ny\" (5) paragraphs [ab][][y]\n  markers: length start->end "
          "5\n"
          "  step 0: line 0 text-before \"\"\n  step 1: line 0 text-before \"a\"\n"
          "  step 2: line 0 text-before \"ab\"\n  step 3: line 1 text-before \"ab\\n\"\n"
          "  step 4: line 2 text-before \"ab\\n\\n\"\n  step 5: line 2 text-before \"ab\\n\\ny\"\n\ntyped "}},
        {"typedmap",
         {"\ntyped \"one\\ntwo words\\n\\nlast\": model text \"one\\ntwo words\\n\\nlast\" OK\n"
          "  round trip mismatches: 0 of 20\n  selection 1,3 reads 1,3\n"},
         {"\ntyped \"ab\\n\\ny\": model text \"ab\\n\\ny\" OK\n  round trip mismatches: 0 of 6\n"
          "  selection 1,3 reads 1,3\n"}},
    };
    return rows;
}

// A field whose application answers a caret write with a one-unit block over the next character,
// as an editor with a block caret does.
class BlockCaret final : public Behaviour {
  public:
    // False leaves the key to the application's usual handling; this behaviour only interferes
    // with selections.
    bool key(const std::shared_ptr<Desktop::Model>&, App&, const Event&) override { return false; }
    void textEdited(Desktop::Model&, App&, Node&, const TextSnapshot&, UndoGrouping) override {}
    void selectionWritten(Desktop::Model&, App&, Node& node) override {
        auto& text = *node.spec.text;
        // The size is unsigned and the head signed, so the size is converted first; otherwise a
        // negative head would turn into a huge number in the comparison.
        if (text.anchor == text.head && text.head < static_cast<long long>(text.value.size()))
            text.select(text.head, 1);
    }
};

// A field that takes at most `most` typed characters; Command keys and Delete still work.
class TypedLimit final : public Behaviour {
  public:
    explicit TypedLimit(std::size_t most) : most_(most) {}
    // True swallows the key. The size is checked before the character goes in: with a limit of 1,
    // "a" enters the empty field and "b" finds it full. With a limit of 0 even the first character
    // is swallowed.
    bool key(const std::shared_ptr<Desktop::Model>& model, App& app, const Event& event) override {
        // Lets through key releases, Command shortcuts and Delete, so that an experiment can still
        // select and clear a full field.
        if (event.type() != Platform::EventType::KeyDown || (event.flags() & Platform::EventFlags::command) ||
            event.keyCode() == Platform::KeyCode::deleteKey)
            return false;
        // Without a focused node, or with one that has no text, there is nothing to limit and the
        // key goes on. The order of the tests keeps the size from being read through a null
        // pointer.
        auto* node = model->node(app.focused);
        return node && node->spec.text && node->spec.text->value.size() >= most_;
    }
    void textEdited(Desktop::Model&, App&, Node&, const TextSnapshot&, UndoGrouping) override {}
    void selectionWritten(Desktop::Model&, App&, Node&) override {}

  private:
    std::size_t most_;
};

} // namespace

TEST(LiveExperiments, EveryNameRunsInTextEditAndTheChromiumEditorAndPutsTheFieldBack) {
    // A copy, because two names that are no experiments are added to the list.
    auto names = expectations();
    names.push_back({"nosuch", {}, {}});
    names.push_back({"Offsets", {}, {}}); // names are compared exactly
    for (bool chromium : {false, true}) {
        SCOPED_TRACE(chromium ? "chromium editor" : "TextEdit");
        // One world serves all names of a round, so each experiment starts from what the one
        // before it left. A field not put back would show up in the "original value" line of the
        // next report.
        LiveLabWorld world;
        auto key = chromium ? "chrome-ce" : "textedit";
        // The page is made before the first experiment. In the TextEdit round the program opens
        // the application itself.
        auto page = chromium ? chromiumPage(world.sim.desktop) : ChromiumPage{};
        for (auto& row : names) {
            SCOPED_TRACE(row.name);
            auto report = experiment(world, key, row.name);
            // The empty rich editor shows its placeholder as its value: that is no text of the user's.
            auto frame = chromium ? header(row.name, key) +
                                        "role=AXTextArea subrole=- dom=editor classes=[tiptap, ProseMirror]\n"
                                        "original value (0): \n"
                                  : textEditFrame(row.name);
            EXPECT_TRUE(report.starts_with(frame)) << report;
            bool known = !row.textEdit.empty();
            // Holds in both directions: unknown names must give this ending and known ones must
            // not. Even an unknown name gets as far as the field, so its report has the same
            // opening and also ends with the restoring.
            EXPECT_EQ(report.ends_with("\nunknown experiment\nrestored original\n"), !known) << report;
            EXPECT_TRUE(report.ends_with("\nrestored original\n")) << report;
            // Once only: an experiment that restores by itself and again at its end would write it
            // twice.
            EXPECT_EQ(occurrences(report, "restored original"), 1);
            for (auto& part : chromium ? row.chromium : row.textEdit)
                EXPECT_NE(report.find(part), std::string::npos) << part << "\n---\n" << report;
            if (row.name == "who") {
                EXPECT_NE(report.find(chromium ? page.bundle : "ks-sim-root"), std::string::npos);
            }
            if (chromium) {
                // Two different readings of the same editor. Its real text is empty, while its
                // AXValue answers the placeholder. Had the experiment saved that answer as the
                // original and written it back, the placeholder would now be the user's text.
                EXPECT_EQ(world.text(page.editor), "");
                EXPECT_EQ(Kestrova::AX::string(page.editor, "AXValue"), Fixtures::richEditorPlaceholder);
            } else {
                EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
            }
        }
    }
}

TEST(LiveExperiments, OffsetsWriteOneLinePerUnitAndMarkWhereTheCaretDidNotStay) {
    struct Row {
        // How long the application takes before a written selection can be read. It is compared
        // with the two reads of each line, at 30 and 380 ms.
        Platform::Duration selectionLatency;
        bool marked;
    };
    for (auto row : {Row{Platform::Duration::zero(), false}, Row{Platform::milliseconds(100), true}}) {
        LiveAppKnobs knobs;
        knobs.application.selectionLatency = row.selectionLatency;
        LiveLabWorld world(knobs);
        auto report = experiment(world, "textedit", "offsets");
        // Goes through the report line by line. A "text" line names the block and the "set" lines
        // after it are counted for that text, so the count of each block can be checked by itself.
        std::istringstream blocks(report);
        std::string line, text;
        std::map<std::string, long> lines;
        long marked = 0;
        while (std::getline(blocks, line)) {
            // Cuts out what stands between "text ", 5 characters, and the arrow, which is the text
            // of the block with its line breaks shown as signs.
            if (line.starts_with("text ")) text = line.substr(5, line.find(" -> ") - 5);
            if (line.starts_with("  set ")) ++lines[text];
            // The arrows at the end of a line are the mark of a caret that was not where it had
            // been set.
            if (line.ends_with("   <<<")) ++marked;
        }
        // One line for every offset from 0 to the text's length.
        EXPECT_EQ(lines, (std::map<std::string, long>{{"abcdefghij\u23CE\u23CEabcdefghij", 23},
                                                      {"ab\u23CE\u23CE\u23CEcd", 8},
                                                      {"ab\u23CEcd\u23CE", 7},
                                                      {"line one\u23CEline two\u23CEline three", 29}}))
            << report;
        // A caret that shows only later is still where the previous write put it at the first read.
        EXPECT_EQ(marked, row.marked ? 23 + 8 + 7 + 29 : 0) << report;
        if (row.marked) {
            // Offset 1 traced: at 30 ms the caret is still at 0 from the write before, and at 380
            // ms it has reached 1. The late read is right, and the line is marked all the same
            // because of the early one.
            EXPECT_NE(report.find("  set 1: after 30ms 0,0 line=0 | after 380ms 1,0 line=0   <<<\n"),
                      std::string::npos)
                << report;
        }
    }
}

// The two experiments judge the same block caret differently. "setrange" asks only for the right
// start, so 0,1 for an asked 0 is no mismatch. "typedmap" asks for an empty selection, so the same
// answer is one.
TEST(LiveExperiments, SetRangeCountsWrongPlacesAndTypedMapEveryCaretThatIsNoCaret) {
    LiveLabWorld world;
    // Run for its side effect: TextEdit is then open and has a pid on which a behaviour can be
    // set.
    ASSERT_TRUE(experiment(world, "textedit", "names").ends_with("restored original\n"));
    auto pid = *livePid(world.sim.desktop, "com.apple.TextEdit");
    world.sim.desktop.setBehaviour(pid, std::make_shared<BlockCaret>());

    auto setRange = experiment(world, "textedit", "setrange");
    EXPECT_NE(setRange.find("\ntext x\u23CE value x\u23CE (2)\n  set 0: ok=true "), std::string::npos)
        << setRange;
    EXPECT_NE(setRange.find("ms read now 0,1 later 0,1\n"), std::string::npos) << setRange;
    // One line of zero for each of the four texts, so no text had a mismatch and none was left
    // out.
    EXPECT_EQ(occurrences(setRange, "  mismatches: 0\n"), 4) << setRange;
    EXPECT_EQ(occurrences(setRange, "<<<"), 0) << setRange;

    auto typedMap = experiment(world, "textedit", "typedmap");
    // "ab\\n\\ny" has 5 units and so 6 offsets. Those from 0 to 4 have a character after them and
    // read back with length 1.
    EXPECT_NE(typedMap.find("\ntyped \"ab\\n\\ny\": model text \"ab\\n\\ny\" OK\n"
                            "  set 0: ok=true read 0,1   <<<\n  set 1: ok=true read 1,1   <<<\n"),
              std::string::npos)
        << typedMap;
    // Every offset but the end, where no character follows the caret.
    EXPECT_NE(typedMap.find("  set 4: ok=true read 4,1   <<<\n  round trip mismatches: 5 of 6\n"),
              std::string::npos)
        << typedMap;
    // The longer text has 3 + 1 + 9 + 1 + 1 + 4 = 19 units and 20 offsets; again only the end
    // reads back as a caret.
    EXPECT_NE(typedMap.find("  round trip mismatches: 19 of 20\n"), std::string::npos) << typedMap;
}

// The selection that "typedmap" asks for starts at 1 and has the length min(3, length - 1). A
// field that takes few characters brings that length down to 0 and then below it. The number of
// offsets tried is the length plus one, so 2 and then 1.
TEST(LiveExperiments, TypedMapOnAShortModelText) {
    struct Row {
        std::size_t typedAtMost;
        std::string says;
    };
    const Row rows[] = {
        // Length 1: the selection asked for is (1, 0).
        {1, "\ntyped \"ab\\n\\ny\": model text \"a\" <<< DIFFERENT\n  round trip mismatches: 0 of 2\n"
            "  selection 1,0 reads 1,0\n"},
        // Length 0: min(3, -1) is printed as it is and never asked of the field.
        {0, "\ntyped \"ab\\n\\ny\": model text \"\" <<< DIFFERENT\n  round trip mismatches: 0 of 1\n"
            "  selection 1,-1 reads 0,0\n"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.typedAtMost);
        LiveLabWorld world;
        // Opens TextEdit first, since the limit is set on the running application by its pid.
        ASSERT_TRUE(experiment(world, "textedit", "names").ends_with("restored original\n"));
        world.sim.desktop.setBehaviour(*livePid(world.sim.desktop, "com.apple.TextEdit"),
                                       std::make_shared<TypedLimit>(row.typedAtMost));
        auto report = experiment(world, "textedit", "typedmap");
        EXPECT_NE(report.find(row.says), std::string::npos) << report;
        // The limit is still in force when the text is put back, and "hello" is longer than either
        // limit, so it cannot have come back as typed characters.
        EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
    }
}

TEST(LiveExperiments, ReplaceReadsAtTheTimesItSaysAndNotTheLabels) {
    // The application applies the write this long after it: the first read that shows it.
    struct Row {
        int latencyMs;
        std::string firstNew;
    };
    const Row rows[] = {{30, "+60"}, {130, "+250"}, {280, "+500"}};
    for (auto& row : rows) {
        SCOPED_TRACE(row.latencyMs);
        LiveAppKnobs knobs;
        knobs.application.writeLatency = Platform::milliseconds(row.latencyMs);
        LiveLabWorld world(knobs);
        auto report = experiment(world, "textedit", "replace");
        // Starts at the block of this one text, because other blocks of the report have reads with
        // the same labels. If the block is missing, substr throws and the test fails there.
        auto block = report.substr(report.find("\ntext ab\u23CEcd select 0,3"));
        // Ends the block at the next empty line, or at the end of the report for the last one. The
        // search starts at 1 to step over the line break that the block begins with.
        block = block.substr(0, block.find("\n\n", 1) == std::string::npos ? block.size()
                                                                           : block.find("\n\n", 1));
        std::string first;
        // The labels go from early to late and the first hit is kept, so later reads that also
        // show "cd" do not change it.
        for (auto* label : {"+0", "+20", "+60", "+120", "+250", "+500"})
            if (first.empty() &&
                block.find(std::string("  ") + label + "ms value cd caret") != std::string::npos)
                first = label;
        EXPECT_EQ(first, row.firstNew) << block;
    }
}

TEST(LiveExperiments, TheTreeStopsAtTheFifthLevelAndChildBlocksShowEveryGrandchild) {
    LiveLabWorld world;
    ASSERT_TRUE(experiment(world, "textedit", "names").ends_with("restored original\n"));
    auto field = *liveField(world.sim.desktop, "com.apple.TextEdit");
    // The field's one child: a static text and a chain of groups seven deep.
    ElementSpec group;
    group.role = "AXGroup";
    // This group is at depth 1 below the field. It gets the static text and the first group of the
    // chain as children, both at depth 2.
    auto block = world.sim.desktop.add(field, group);
    ElementSpec text;
    text.role = "AXStaticText";
    text.attributes["AXValue"] = std::string("a");
    world.sim.desktop.add(block, text);
    auto parent = block;
    // Each new group becomes the parent of the next, giving depths 2 to 8, well past where the
    // printing ends.
    for (int depth = 2; depth <= 8; ++depth)
        parent = world.sim.desktop.add(parent, group);

    auto tree = experiment(world, "textedit", "tree");
    // Depth is shown by two spaces a level. The field is at depth 0 and the last group printed has
    // 8 spaces, depth 4, which makes five levels.
    EXPECT_NE(
        tree.find(
            "\nwrote \"\"\nAXTextArea value=\"\" title=\"\"\n  AXGroup title=\"\"\n"
            "    AXStaticText value=\"a\" title=\"\"\n    AXGroup title=\"\"\n      AXGroup title=\"\"\n"
            "        AXGroup title=\"\"\n\nwrote"),
        std::string::npos)
        << tree;
    // Ten spaces after a line break would be depth 5, and deeper lines begin with ten spaces as
    // well, so one search covers them all.
    EXPECT_EQ(tree.find("\n          "), std::string::npos) << tree; // depth 5 and below: nothing
    // A grandchild without a string value shows as "·".
    auto roundTrip = experiment(world, "textedit", "roundtrip");
    // One pair of brackets stands for one child block and the bar separates its children: the
    // static text "a" and the group that begins the chain. The groups further down are not listed.
    EXPECT_NE(roundTrip.find("\"x\\n\" -> \"x\\n\"  paragraphs [a|\u00B7]\n"), std::string::npos)
        << roundTrip;
    auto enter = experiment(world, "textedit", "enter");
    EXPECT_NE(enter.find("\nparagraphs: [a|\u00B7]\n"), std::string::npos) << enter;
}

// Three ways to end before a field is found. The first two are decided before anything is opened;
// the third is known only after TextEdit is open and its selection turns out not to be readable,
// so there the call of open is expected.
TEST(LiveExperiments, RunsThatFindNoFieldWriteNothing) {
    struct Row {
        std::string key;
        bool trusted;
        bool readableSelection;
        std::string failure;
        bool opens;
    };
    const Row rows[] = {
        {"textedit", false, true, "FAIL: not trusted or unknown target\n", false},
        {"nosuch", true, true, "FAIL: not trusted or unknown target\n", false},
        {"textedit", true, false, "FAIL: no text input\n", true},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.key + (row.trusted ? "" : " untrusted"));
        LiveAppKnobs knobs;
        knobs.unreadableSelection = !row.readableSelection;
        LiveLabWorld world(knobs);
        auto permissions = world.sim.desktop.permissions();
        permissions.accessibility = row.trusted;
        world.sim.desktop.setPermissions(permissions);
        // An exact comparison: the report stops at the failure, with no original value and no
        // restoring, because nothing was changed.
        EXPECT_EQ(experiment(world, row.key, "offsets"), header("offsets", row.key) + row.failure);
        bool opened = false;
        for (auto& call : world.sim.desktop.toolInvocations())
            opened = opened || call.starts_with("/usr/bin/open");
        EXPECT_EQ(opened, row.opens);
        // TextEdit may not be running in the rows that open nothing, so the text is checked only
        // where there is a field.
        if (auto field = liveField(world.sim.desktop, "com.apple.TextEdit")) {
            EXPECT_EQ(world.text(*field), "hello");
        }
    }
}

TEST(LiveExperiments, KeysAreSkippedWhileAnotherApplicationIsInFront) {
    LiveLabWorld world;
    // TextEdit is opened and its field found while it may still come forward; activation is
    // refused only after that.
    ASSERT_TRUE(experiment(world, "textedit", "names").ends_with("restored original\n"));
    auto other = Fixtures::safari(world.sim.desktop, "the user's note");
    auto textEdit = *livePid(world.sim.desktop, "com.apple.TextEdit");
    auto knobs = world.sim.desktop.knobs(textEdit);
    // Keeps the experiment from bringing its target back to the front, so the other application
    // stays there for the whole run.
    knobs.refusesActivation = true;
    world.sim.desktop.setKnobs(textEdit, knobs);
    world.sim.desktop.activate(other.pid);

    const std::string skipped = " (key skipped: <target not frontmost>)\n";
    auto arrows = experiment(world, "textedit", "arrows");
    // Each press is reported as skipped and the caret stays at 0 from the first to the last. The
    // experiment goes on and does not stop at the first skipped key.
    EXPECT_NE(arrows.find("  Right #1: 0,0 line=0" + skipped), std::string::npos) << arrows;
    EXPECT_NE(arrows.find("  Down #3: 0,0 line=0" + skipped), std::string::npos) << arrows;
    auto enter = experiment(world, "textedit", "enter");
    // The starting value "ab" did arrive, since it is written through accessibility and needs no
    // front window. Only what depends on keys is left out, so the value stays at 2 units.
    EXPECT_NE(enter.find("after shift+Return #1: value \"ab\" (2) caret 2 paragraphs: " + skipped),
              std::string::npos)
        << enter;
    EXPECT_NE(enter.find("after typing a key: \"ab\" caret 2 paragraphs: " + skipped), std::string::npos)
        << enter;
    EXPECT_EQ(world.text(other.textArea), "the user's note");
    // Checks the delivered keys as well as the text, because a key such as an arrow would change
    // no text and go unnoticed.
    EXPECT_FALSE(keysReached(world.sim.desktop, other.pid));
    EXPECT_EQ(world.text(*liveField(world.sim.desktop, "com.apple.TextEdit")), "hello");
}

namespace {

// The agent launched as kestrova-sim launches it: onboarding done, its request watcher running.
struct SimulatedAgentLab : Kestrova::Testing::AgentScenario {
    // The setting comes before the launch so that the agent already finds onboarding done when it
    // starts.
    SimulatedAgentLab() {
        Kestrova::Prefs::shared().set(Kestrova::Settings::onboardingDone, true);
        launch();
    }
};

} // namespace

// Takes the whole way that a typed command takes: the request goes to the running agent, and its
// report comes back on the output stream with an outcome. Both rows use the one agent of the
// fixture, so the second request also shows that the agent accepts another after the first.
TEST_F(SimulatedAgentLab, LiveExperimentsAndTheProbeRunFromTheLiveCommand) {
    struct Row {
        std::string request;
        std::string starts;
        std::string holds;
    };
    const Row rows[] = {
        {"exp textedit offsets", textEditFrame("offsets"),
         "  set 22: after 30ms 22,0 line=2 | after 380ms 22,0 line=2\n"},
        {"lprobe textedit 0 0 abc x", "live probe in textedit\n",
         "ok   0 x\n   vim: @0:0 bc\n   app: @0:0 bc  engine=normal engineText=bc\n"},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.request);
        std::ostringstream out, errors;
        EXPECT_EQ(Kestrova::Sim::runLive(sim, row.request, out, errors), Kestrova::Sim::LiveOutcome::passed)
            << out.str() << errors.str();
        EXPECT_TRUE(out.str().starts_with(row.starts)) << out.str();
        EXPECT_NE(out.str().find(row.holds), std::string::npos) << out.str();
        // An outcome of passed is not enough: nothing may have been written to the error stream
        // either.
        EXPECT_EQ(errors.str(), "");
    }
}
