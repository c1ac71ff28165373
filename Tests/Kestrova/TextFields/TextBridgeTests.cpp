/*
 * Checks how text is read out of accessibility elements and how its offsets are counted. Small
 * builders make an element, `probe` gives it the title and focus that `launchProbe` relies on, and
 * `launchProbe` puts it in a window of a new simulated application and hands back the live element
 * for TextBridge or TextMarkers to read. Two tables drive most of the checks: one maps UTF-16
 * offsets to character indexes and back, the other pairs an application and an element with the
 * text and selection expected from it. Single tests cover editor detection, caret bounds, Electron
 * detection and values that are not strings.
 */
#include "Rows.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Kestrova;
using namespace Platform::Sim;
using Platform::AXArray;
using Platform::AXValue;
using Platform::Range;

namespace {

// Utf16Map ----------------------------------------------------------------------------------------

struct MapCase {
    const char* name;
    std::string text;
    // Holds the UTF-16 offset at which each character starts, plus the end of the text, so it has
    // one entry more than there are characters and is {0} for empty text.
    std::vector<std::int64_t> offsets;
    std::vector<std::pair<std::int64_t, KsVim::Index>> charIndex; // offset -> index
};

// An offset inside a character goes to the index after it. In "a😀b" the emoji takes units 1 and 2,
// so offset 2 gives index 2, the same as offset 3. The family is three emoji of 2 units and two
// joiners of 1, 8 units in all, so "y" starts at 9. Offsets outside the text go to the nearest
// end: 9 gives 3, -1 gives 0.
const MapCase mapCases[] = {
    {"EmojiOfTwoUnits", "a\U0001F600b", {0, 1, 3, 4}, {{2, 2}, {3, 2}, {4, 3}, {9, 3}, {-1, 0}, {0, 0}}},
    {"Empty", "", {0}, {{0, 0}, {5, 0}, {-3, 0}}},
    {"ZwjFamilyIsOneCharacter", "x\U0001F469\u200D\U0001F469\u200D\U0001F467y", {0, 1, 9, 10}, {{2, 2}, {8, 2}, {9, 2}}},
    {"FlagsAreOneCharacterEach", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {0, 4, 8}, {{2, 1}, {4, 1}, {6, 2}}},
    {"CombiningMarkStaysWithItsBase", "e\u0301x", {0, 2, 3}, {{1, 1}, {2, 1}}},
    {"CrLfIsOneCharacter", "a\r\nb", {0, 1, 3, 4}, {{2, 2}, {3, 2}}},
};

using TestSupport::PrintTo; // the rows print by name

class Utf16MapTable : public testing::TestWithParam<MapCase> {};

TEST_P(Utf16MapTable, OffsetsAndCharIndexNeverLandInsideACluster) {
    auto& row = GetParam();
    Utf16Map map{KsVim::Text(row.text)};
    EXPECT_EQ(map.offsets, row.offsets);
    for (auto [offset, index] : row.charIndex)
        EXPECT_EQ(map.charIndex(offset), index) << "offset " << offset;
    // The way back is limited too: a negative index gives 0 and one past the end gives the length
    // in UTF-16 units.
    EXPECT_EQ(map.offset(-4), 0);
    EXPECT_EQ(map.offset(99), row.offsets.back());
}

// The row names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Utf16Map, Utf16MapTable, testing::ValuesIn(mapCases),
                         [](auto& info) { return std::string(info.param.name); });

// Reading fields ----------------------------------------------------------------------------------

ElementSpec probe(ElementSpec spec) {
    spec.title = "probe";
    spec.focused = true;
    if (spec.frame.size.width == 0) spec.frame = {{10, 10}, {300, 100}};
    return spec;
}

// The selection is set on the text object behind the element, unlike in `webElement`, where value
// and selection are fixed attributes that need not agree with each other or with the children.
ElementSpec textView(const std::string& role, const std::string& text, Range selection) {
    auto spec = Fixtures::textArea(text, {{10, 10}, {300, 100}}, role != "AXTextField");
    spec.role = role;
    spec.text->select(selection.location, selection.length);
    return probe(spec);
}

// A non-native element that answers its value and selection as plain attributes.
ElementSpec webElement(const std::string& role, const std::string& value, Range selection) {
    ElementSpec spec;
    spec.role = role;
    spec.attributes["AXValue"] = value;
    spec.attributes["AXSelectedTextRange"] = selection;
    return probe(spec);
}

ElementSpec withClasses(ElementSpec spec, std::vector<std::string> classes) {
    AXArray list;
    for (auto& name : classes)
        list.push_back(AXValue(name));
    spec.attributes["AXDOMClassList"] = list;
    return spec;
}

// Adds the two attributes that mark a Chromium element, a node id and a selection given as text
// markers. The classes are passed separately because editor detection needs them as well.
ElementSpec chromium(ElementSpec spec, std::vector<std::string> classes) {
    spec.attributes["ChromeAXNodeId"] = std::string("42");
    spec.attributes["AXSelectedTextMarkerRange"] = Platform::TextMarkerRange{{"s"}, {"e"}};
    return withClasses(std::move(spec), std::move(classes));
}

ElementSpec staticText(const std::string& text) {
    ElementSpec spec;
    spec.role = "AXStaticText";
    spec.attributes["AXValue"] = text;
    return spec;
}

ElementSpec group(std::vector<ElementSpec> children) {
    ElementSpec spec;
    spec.role = "AXGroup";
    spec.children = std::move(children);
    return spec;
}

struct ReadCase {
    const char* name;
    std::string bundle;
    // A function and not a finished element, so each row's element is built when its test runs.
    std::function<ElementSpec()> element;
    std::optional<std::string> text; // absent: not a readable field
    Range selection;
    bool hiddenFinalNewline = false;
};

// The value, the description and the only paragraph all hold the same words, and the paragraph is
// marked as empty. The text must therefore read as "", and the caret reported at 5 must come back
// as 0, since no other place exists in empty text.
ElementSpec placeholderEditor() {
    auto spec = chromium(webElement("AXTextArea", "Write something", {5, 0}), {"ProseMirror"});
    spec.attributes["AXDescription"] = std::string("Write something");
    spec.children.push_back(withClasses(group({staticText("Write something")}), {"is-empty", "is-editor-empty"}));
    return spec;
}

// The value says "ignored" to prove that the text comes from the children. The two groups are
// joined by a newline, the line break gives another and the zero-width space is dropped: "ab",
// then "c", then "d" make "ab\nc\nd". Caret 4, just after the "c", lies before the dropped
// character and so stays at 4.
ElementSpec paragraphEditor() {
    auto spec = chromium(webElement("AXTextArea", "ignored", {4, 0}), {"notranslate"});
    spec.children.push_back(group({staticText("ab")}));
    ElementSpec lineBreak;
    lineBreak.role = "AXLineBreak";
    spec.children.push_back(group({staticText("c\u200B"), lineBreak, staticText("d")}));
    return spec;
}

// The value is a lone newline however many lines there are, so the number of children has to
// decide: one line means an empty editor, two mean a real newline.
ElementSpec codeMirror(int children) {
    auto spec = withClasses(webElement("AXTextArea", "\n", {0, 0}), {"cm-content", "cm-lineWrapping"});
    for (int i = 0; i < children; ++i)
        spec.children.push_back(group({}));
    return spec;
}

// The role is that of an ordinary text field, so only the subrole tells that this is a password.
ElementSpec secureSubrole() {
    auto spec = textView("AXTextField", "hunter2", {7, 0});
    spec.subrole = "AXSecureTextField";
    return spec;
}

// In Xcode a final newline is cut and reported through `hiddenFinalNewline`, and the selection is
// fitted to what is left: in "abc\n" caret 4 becomes 3, and a selection of 5 from 2 becomes 1 from
// 2. A text that is nothing but a newline is kept whole, with the flag unset.
const ReadCase readCases[] = {
    {"NativeTextArea", "com.apple.TextEdit", [] { return textView("AXTextArea", "abc", {1, 0}); }, "abc", {1, 0}},
    {"XcodeHidesItsFinalNewline", "com.apple.dt.Xcode", [] { return textView("AXTextArea", "abc\n", {4, 0}); },
     "abc", {3, 0}, true},
    {"XcodeSelectionShortenedToTheText", "com.apple.dt.Xcode",
     [] { return textView("AXTextArea", "abc\n", {2, 5}); }, "abc", {2, 1}, true},
    {"XcodeLoneNewlineStays", "com.apple.dt.Xcode", [] { return textView("AXTextArea", "\n", {1, 0}); }, "\n", {1, 0}},
    {"OtherAppsKeepTheirNewline", "com.apple.TextEdit", [] { return textView("AXTextArea", "abc\n", {4, 0}); },
     "abc\n", {4, 0}},
    {"ChromiumPlaceholderReadsEmpty", "com.google.Chrome", placeholderEditor, "", {0, 0}},
    {"ChromiumParagraphBlocksJoined", "com.google.Chrome", paragraphEditor, "ab\nc\nd", {4, 0}},
    {"CodeMirrorLoneNewlineIsEmpty", "com.google.Chrome", [] { return codeMirror(1); }, "", {0, 0}},
    {"CodeMirrorWithTwoLinesKeepsIt", "com.google.Chrome", [] { return codeMirror(2); }, "\n", {0, 0}},
    {"ElementWithoutRoleIsRead", "com.example.Odd",
     [] {
         auto spec = webElement("", "x", {1, 0});
         spec.attributes["AXRole"] = AXValue(); // answers no value
         return spec;
     },
     "x", {1, 0}},
    {"WebAreaIsNot", "com.apple.Safari", [] { return webElement("AXWebArea", "page", {0, 0}); }, std::nullopt, {}},
    {"ButtonIsNot", "com.example.App", [] { return webElement("AXButton", "OK", {0, 0}); }, std::nullopt, {}},
    {"PasswordByRoleIsNot", "com.example.App", [] { return textView("AXSecureTextField", "hunter2", {7, 0}); },
     std::nullopt, {}},
    {"PasswordBySubroleIsNot", "com.example.App", secureSubrole, std::nullopt, {}},
    {"NotionPageRootIsNot", "notion.id",
     [] { return withClasses(webElement("AXTextArea", "page", {0, 0}), {"notion-page-content", "whenContentEditable"}); },
     std::nullopt, {}},
};

class TextBridgeReadTable : public testing::TestWithParam<ReadCase> {};

// Every call launches one more application and makes it active, so a test may call this repeatedly
// in one simulation; the search is limited to the new pid and does not meet earlier probes.
Platform::Element launchProbe(Simulation& sim, const std::string& bundle, ElementSpec element,
                              std::optional<std::string> bundleURL = std::nullopt) {
    ElementSpec window;
    window.role = "AXWindow";
    window.frame = {{0, 0}, {400, 300}};
    window.children.push_back(std::move(element));
    ApplicationSpec spec;
    spec.bundleIdentifier = bundle;
    spec.name = bundle;
    spec.bundleURL = std::move(bundleURL);
    spec.windows.push_back(std::move(window));
    auto pid = sim.desktop.launch(std::move(spec));
    sim.desktop.activate(pid);
    return sim.desktop.find(pid, [](const ElementSpec& spec) { return spec.title == "probe"; });
}

TEST_P(TextBridgeReadTable, ReadsWhatTheUserSees) {
    auto& row = GetParam();
    Simulation sim;
    auto element = launchProbe(sim, row.bundle, row.element());
    // Stops here if the probe was not found, so that a row expecting no readable field cannot pass
    // on a missing element.
    ASSERT_TRUE(element);
    auto snapshot = TextBridge::read(element);
    if (!row.text) {
        // The message is evaluated only when the expectation fails, that is when a snapshot
        // exists, so reading its text here never touches an absent one.
        EXPECT_FALSE(snapshot) << snapshot->text;
        return;
    }
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->element, element);
    EXPECT_EQ(snapshot->text, *row.text);
    EXPECT_EQ(snapshot->selection, row.selection);
    EXPECT_EQ(snapshot->hiddenFinalNewline, row.hiddenFinalNewline);
}

INSTANTIATE_TEST_SUITE_P(TextBridgeRead, TextBridgeReadTable, testing::ValuesIn(readCases),
                         [](auto& info) { return std::string(info.param.name); });

TEST(TextBridgeRead, RichEditorIsRecognisedByAnyClassHoldingAMarker) {
    Simulation sim;
    struct Row {
        std::vector<std::string> classes;
        bool markers;
        bool editor;
    };
    // A class counts when it contains a marker anywhere in its name. The last row has a fitting
    // class but neither Chromium attribute, which shows that the class alone is not enough.
    const Row rows[] = {{{"notranslate"}, true, true},   // holds "slate"
                        {{"x-ProseMirror-y"}, true, true},
                        {{"plain"}, true, false},
                        {{"ProseMirror"}, false, false}}; // no node id nor marker selection
    for (auto& row : rows) {
        auto spec = webElement("AXTextArea", "t", {0, 0});
        spec = row.markers ? chromium(spec, row.classes) : withClasses(spec, row.classes);
        auto element = launchProbe(sim, "com.google.Chrome", spec);
        EXPECT_EQ(TextMarkers::isChromiumEditor(element), row.editor) << row.classes.front();
    }
}

TEST(TextBridgeRead, OneGroupOrAChildOfAnotherRoleIsNoParagraphEditor) {
    Simulation sim;
    auto single = chromium(webElement("AXTextArea", "value", {0, 0}), {"ProseMirror"});
    single.children.push_back(group({staticText("ab")}));
    EXPECT_EQ(TextBridge::read(launchProbe(sim, "com.google.Chrome", single))->text, "value");
    // Now there are two children, but one is static text. Reading by paragraphs needs several
    // children that are all groups, so both elements fall back to their plain value.
    auto mixed = single;
    mixed.children.push_back(staticText("cd"));
    EXPECT_EQ(TextBridge::read(launchProbe(sim, "com.google.Chrome", mixed))->text, "value");
}

TEST(TextBridgeRead, CaretBoundsOfAZeroSizeAnswerAreAbsent) {
    Simulation sim;
    auto area = textView("AXTextArea", "abc", {1, 0});
    EXPECT_TRUE(TextBridge::caretBounds(launchProbe(sim, "com.apple.TextEdit", area)));
    // Replaces the answer for bounds on the same element. A rectangle with a position but no size
    // must count as no answer, or a caller would take it for a real caret.
    area.parameterized["AXBoundsForRange"] = [](const AXValue&) -> std::optional<AXValue> {
        return AXValue(Platform::Rect{{40, 40}, {0, 0}});
    };
    EXPECT_FALSE(TextBridge::caretBounds(launchProbe(sim, "com.apple.TextEdit", area)));
}

TEST(TextBridgeRead, ElectronIsFoundThroughAnEscapedFileUrlAndRememberedPerProcess) {
    Simulation sim;
    std::filesystem::remove_all(Platform::Files::join(Platform::Files::home(), "Apps")); // an earlier run's
    auto folder = Platform::Files::join(Platform::Files::home(), "Apps/My Editor.app");
    Platform::Files::createDirectories(Platform::Files::join(folder, "Contents/Frameworks/Electron Framework.framework"));
    auto plainFolder = Platform::Files::join(Platform::Files::home(), "Apps/Plain.app");
    Platform::Files::createDirectories(plainFolder);
    // The folder's name has a space, written %20 in the URL, and the URL ends in a slash. The
    // framework is found only if the path is decoded before the disk is searched.
    auto url = "file://" + Platform::Files::join(Platform::Files::home(), "Apps/My%20Editor.app/");
    auto electron = launchProbe(sim, "com.example.Electron", textView("AXTextArea", "", {0, 0}), url);
    auto plain = launchProbe(sim, "com.example.Plain", textView("AXTextArea", "", {0, 0}), "file://" + plainFolder);
    int electronPid = 0, plainPid = 0;
    Platform::accessibility().pid(electron, electronPid);
    Platform::accessibility().pid(plain, plainPid);
    EXPECT_TRUE(TextBridge::isElectron(electronPid));
    EXPECT_FALSE(TextBridge::isElectron(plainPid));
    EXPECT_FALSE(TextBridge::isElectron(99999)); // no such application
    // The answers, false included, are kept: the bundle changing on disk does not move them.
    Platform::Files::createDirectories(Platform::Files::join(plainFolder, "Contents/Frameworks/Electron Framework.framework"));
    // The plain application's folder now holds the framework, so a fresh search would say true;
    // false shows that the first answer for this pid is reused.
    EXPECT_FALSE(TextBridge::isElectron(plainPid));
}

TEST(TextBridgeRead, CurrentValueOfAnElementWithoutAStringValueIsAbsent) {
    Simulation sim;
    ElementSpec spec;
    spec.role = "AXTextArea";
    // A number is not turned into the text "3"; the value counts as absent, which callers must
    // tell apart from an empty string.
    spec.attributes["AXValue"] = 3;
    EXPECT_FALSE(TextBridge::currentValue(launchProbe(sim, "com.example.App", probe(spec))));
}

} // namespace
