// The fixtures answer what the product reads of each kind of application, as those applications
// answer it.

#include "Platform/Accessibility.hpp"
#include "Platform/Events.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Sim;

namespace {

// The error code is dropped, so a test that checks for a particular error calls copyAttribute
// itself.
AXValue attribute(Element element, const char* name) {
    AXValue value;
    accessibility().copyAttribute(element, name, value);
    return value;
}
std::string string(Element element, const char* name) {
    auto value = attribute(element, name);
    auto* text = value.get<std::string>();
    return text ? *text : "<none>";
}
// Ranges are location and length, so {3, 0} is a caret after three characters. The fallback {-1,
// -1} cannot match a real selection.
Range selection(Element element) {
    auto value = attribute(element, "AXSelectedTextRange");
    auto* range = value.get<Range>();
    return range ? *range : Range{-1, -1};
}
// A missing list gives an empty vector. Each entry must hold an Element, since the pointer is
// dereferenced unchecked.
std::vector<Element> children(Element element) {
    std::vector<Element> found;
    auto value = attribute(element, "AXChildren");
    if (auto* list = value.get<AXArray>())
        for (auto& child : *list)
            found.push_back(*child.get<Element>());
    return found;
}
// An element without the attribute and one with an empty list both give an empty vector. Entries
// must be strings.
std::vector<std::string> classes(Element element) {
    std::vector<std::string> found;
    auto value = attribute(element, "AXDOMClassList");
    if (auto* list = value.get<AXArray>())
        for (auto& name : *list)
            found.push_back(*name.get<std::string>());
    return found;
}
// The parameter may be an element, a marker, a marker range or an array of markers, each converted
// to AXValue at the call. As in attribute(), the error code is dropped.
AXValue ask(Element element, const char* query, const AXValue& parameter) {
    AXValue value;
    accessibility().copyParameterizedAttribute(element, query, parameter, value);
    return value;
}
// An unknown process gives nullopt, which compares unequal to any identifier, so the caller's
// check fails cleanly.
std::optional<std::string> bundleOf(int pid) {
    for (auto& app : workspace().runningApplications())
        if (app.pid == pid) return app.bundleIdentifier;
    return std::nullopt;
}

} // namespace

TEST(SimFixtures, XcodeViewEndsWithALineBreakNobodyTyped) {
    Simulation sim;
    auto app = Fixtures::xcode(sim.desktop, "abc");
    EXPECT_EQ(bundleOf(app.pid), "com.apple.dt.Xcode");
    EXPECT_EQ(string(app.textView, "AXValue"), "abc\n");
    // The caret starts before the added break, at 3 and not 4, so the forward delete below acts on
    // the break itself.
    EXPECT_EQ(selection(app.textView), (Range{3, 0}));

    sim.keyboard.press(KeyCode::forwardDelete); // deleting the break brings it back
    sim.settle();
    EXPECT_EQ(string(app.textView, "AXValue"), "abc\n");
    ASSERT_EQ(accessibility().setAttribute(app.textView, "AXValue", "x"), AXError::Success);
    // A written value without a final break gains one, and the caret lands before it, at 1.
    EXPECT_EQ(string(app.textView, "AXValue"), "x\n");
    EXPECT_EQ(selection(app.textView), (Range{1, 0}));
    ASSERT_EQ(accessibility().setAttribute(app.textView, "AXValue", "y\n"), AXError::Success);
    EXPECT_EQ(string(app.textView, "AXValue"), "y\n"); // one break, never two
}

TEST(SimFixtures, ChromiumEditorShowsParagraphBlocksAndAnswersTextMarkers) {
    Simulation sim;
    auto app = Fixtures::chromiumEditor(sim.desktop, "ab\ncde");
    auto editor = app.editor;
    EXPECT_EQ(string(editor, "AXRole"), "AXTextArea");
    EXPECT_EQ(string(editor, "ChromeAXNodeId"), "412");
    EXPECT_EQ(classes(editor), (std::vector<std::string>{"tiptap", "ProseMirror"}));
    // The placeholder is the description even while the editor holds text, so a description alone
    // does not show that the editor is empty.
    EXPECT_EQ(string(editor, "AXDescription"), Fixtures::richEditorPlaceholder);
    EXPECT_EQ(string(editor, "AXValue"), "ab\ncde");

    auto blocks = children(editor);
    ASSERT_EQ(blocks.size(), 2u);
    std::vector<std::string> texts;
    // Each paragraph is a group with a single static text inside, and the text is read from that
    // leaf, not from the group.
    for (auto block : blocks) {
        EXPECT_EQ(string(block, "AXRole"), "AXGroup");
        auto leaf = children(block);
        ASSERT_EQ(leaf.size(), 1u);
        EXPECT_EQ(string(leaf[0], "AXRole"), "AXStaticText");
        texts.push_back(string(leaf[0], "AXValue"));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"ab", "cde"}));

    // The marker selection is the caret at the end; a block's range covers its paragraph.
    auto selected = attribute(editor, "AXSelectedTextMarkerRange");
    ASSERT_TRUE(selected.get<TextMarkerRange>());
    // Asking for the range of the editor itself covers all its text, so its start is the marker at
    // offset 0, used below as the origin for measuring.
    auto all = ask(editor, "AXTextMarkerRangeForUIElement", editor);
    auto first = *accessibility().markerRangeStart(*all.get<TextMarkerRange>());
    // Builds a range from two markers given in either order, so callers need not know which one
    // comes first.
    auto range = [&](const TextMarker& a, const TextMarker& b) {
        return ask(editor, "AXTextMarkerRangeForUnorderedTextMarkers", AXArray{a, b});
    };
    auto caret = selected.get<TextMarkerRange>()->start;
    // The break between paragraphs counts as one character: 2 + 1 + 3 = 6.
    EXPECT_EQ(ask(editor, "AXLengthForTextMarkerRange", range(first, caret)), AXValue(6));
    auto second = ask(editor, "AXTextMarkerRangeForUIElement", blocks[1]);
    EXPECT_EQ(ask(editor, "AXStringForTextMarkerRange", second), AXValue("cde"));
    auto secondStart = *accessibility().markerRangeStart(*second.get<TextMarkerRange>());
    // The length from the origin to a marker is that marker's offset. Here it is "ab" and the
    // break, 3, which is how a marker becomes a plain text position.
    EXPECT_EQ(ask(editor, "AXLengthForTextMarkerRange", range(first, secondStart)), AXValue(3));
    // A marker's line: the line breaks before its offset.
    EXPECT_EQ(ask(editor, "AXLineForTextMarker", first), AXValue(0));
    EXPECT_EQ(ask(editor, "AXLineForTextMarker", caret), AXValue(1));
    EXPECT_EQ(ask(editor, "AXLineForTextMarker", secondStart), AXValue(1));

    // Stepping, either order of a pair, the element holding a marker, another editor's marker.
    auto next = ask(editor, "AXNextTextMarkerForTextMarker", secondStart);
    auto* stepped = next.get<TextMarker>();
    ASSERT_TRUE(stepped);
    EXPECT_EQ(range(*stepped, first), range(first, *stepped));
    // The answer is the static text leaf, so its parent is compared with the block.
    auto holder = ask(editor, "AXUIElementForTextMarker", *stepped);
    EXPECT_EQ(attribute(*holder.get<Element>(), "AXParent"), AXValue(blocks[1]));
    AXValue none;
    // Stepping back from the very start reports that there is no value; it does not return the
    // same marker again.
    EXPECT_EQ(
        accessibility().copyParameterizedAttribute(editor, "AXPreviousTextMarkerForTextMarker", first, none),
        AXError::NoValue);
    // These markers were not issued by this editor. The query is refused as a bad argument, a
    // different error from the missing value above.
    EXPECT_EQ(accessibility().copyParameterizedAttribute(editor, "AXLengthForTextMarkerRange",
                                                         TextMarkerRange{{"9:0"}, {"9:1"}}, none),
              AXError::IllegalArgument);

    // A marker selection write moves the caret; typing a line break makes a new block.
    ASSERT_EQ(accessibility().setAttribute(editor, "AXSelectedTextMarkerRange",
                                           *range(*stepped, first).get<TextMarkerRange>()),
              AXError::Success);
    // The pair was passed end first, yet the selection reads from 0 with length 4, up to the
    // marker stepped to above.
    EXPECT_EQ(selection(editor), (Range{0, 4}));
    // Puts the caret between "a" and "b", so Return splits the first paragraph and leaves "cde"
    // alone.
    ASSERT_EQ(accessibility().setAttribute(editor, "AXSelectedTextRange", Range{1, 0}), AXError::Success);
    sim.keyboard.press(KeyCode::returnKey);
    sim.settle();
    EXPECT_EQ(string(editor, "AXValue"), "a\nb\ncde");
    auto after = children(editor);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], blocks[0]); // a paragraph keeps its element while it lives
}

TEST(SimFixtures, EmptyChromiumEditorShowsItsPlaceholder) {
    Simulation sim;
    auto app = Fixtures::chromiumEditor(sim.desktop);
    // An empty editor reports its placeholder as its value, so the value alone looks like typed
    // text. The class list, the caret at 0 and the zero marker length below are what reveal that
    // nothing is there.
    EXPECT_EQ(string(app.editor, "AXValue"), Fixtures::richEditorPlaceholder);
    auto blocks = children(app.editor);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(classes(blocks[0]), (std::vector<std::string>{"paragraph", "is-empty"}));
    EXPECT_EQ(selection(app.editor), (Range{0, 0}));
    auto all = ask(app.editor, "AXTextMarkerRangeForUIElement", app.editor);
    EXPECT_EQ(ask(app.editor, "AXLengthForTextMarkerRange", all), AXValue(0));

    sim.keyboard.type("x");
    sim.settle();
    // The typed character stands alone, not added to the placeholder, and the "is-empty" class
    // goes away with it.
    EXPECT_EQ(string(app.editor, "AXValue"), "x");
    EXPECT_EQ(classes(children(app.editor).at(0)), (std::vector<std::string>{"paragraph"}));
}

TEST(SimFixtures, CodeMirrorEditorReadsALoneLineBreakWhileEmpty) {
    Simulation sim;
    auto empty = Fixtures::codeMirror(sim.desktop);
    EXPECT_EQ(classes(empty.editor), (std::vector<std::string>{"cm-content", "cm-lineWrapping"}));
    // With no text, the value is one line break and there is still one line block. A reader must
    // not take that break for content.
    EXPECT_EQ(string(empty.editor, "AXValue"), "\n");
    EXPECT_EQ(children(empty.editor).size(), 1u);
    EXPECT_TRUE(attribute(empty.editor, "AXSelectedTextMarkerRange").get<TextMarkerRange>());

    // A second application in the same simulation. Its two lines give two blocks, and its value
    // has no extra break at the end.
    auto lines = Fixtures::codeMirror(sim.desktop, "let a\nlet b");
    auto blocks = children(lines.editor);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(classes(blocks[1]), (std::vector<std::string>{"cm-line"}));
    EXPECT_EQ(string(lines.editor, "AXValue"), "let a\nlet b");
}

TEST(SimFixtures, ElectronBundleHoldsTheFrameworkUnderAnEscapedURL) {
    Simulation sim;
    auto app = Fixtures::electron(sim.desktop, Files::home(), "notes");
    // The URL form escapes the space and ends with a slash, so it cannot serve as a file path. The
    // directory check below uses bundlePath instead.
    EXPECT_NE(app.bundleURL.find("Quill%20Notes.app/"), std::string::npos);
    EXPECT_TRUE(
        Files::isDirectory(Files::join(app.bundlePath, "Contents/Frameworks/Electron Framework.framework")));
    auto front = workspace().frontmostApplication();
    ASSERT_TRUE(front);
    // Creating the fixture also brings it to the front, and the workspace reports the same escaped
    // URL.
    EXPECT_EQ(front->pid, app.pid);
    EXPECT_EQ(front->bundleURL, app.bundleURL);
    EXPECT_EQ(string(app.textArea, "ChromeAXNodeId"), "37");
    // This text area has a Chromium node id but no classes, so the two attributes cannot be
    // assumed to come together.
    EXPECT_TRUE(classes(app.textArea).empty());
    EXPECT_EQ(string(app.textArea, "AXValue"), "notes");
}

TEST(SimFixtures, SafariPageFieldsLieInsideAWebArea) {
    Simulation sim;
    auto app = Fixtures::safari(sim.desktop, "comment");
    EXPECT_EQ(bundleOf(app.pid), "com.apple.Safari");
    AXValue focusedNow;
    // Asks the system-wide element, not the application, for the focus, and expects the page's
    // text area.
    accessibility().copyAttribute(accessibility().systemWide(), "AXFocusedUIElement", focusedNow);
    EXPECT_EQ(focusedNow, AXValue(app.textArea));
    // Both fields are direct children of the web area, so one step up is enough to tell that they
    // belong to a page.
    for (auto field : {app.textArea, app.field})
        EXPECT_EQ(attribute(field, "AXParent"), AXValue(app.webArea));
    EXPECT_EQ(string(app.webArea, "AXRole"), "AXWebArea");
    EXPECT_EQ(string(app.textArea, "AXValue"), "comment");
}

TEST(SimFixtures, SearchAndPlaceholderFields) {
    Simulation sim;
    auto search = Fixtures::searchFields(sim.desktop, "query");
    // Search fields come in two shapes: one is a text field marked by its subrole, the other
    // carries the search role directly. Code that checks only one of the two attributes misses the
    // other shape.
    EXPECT_EQ(string(search.field, "AXRole"), "AXTextField");
    EXPECT_EQ(string(search.field, "AXSubrole"), "AXSearchField");
    EXPECT_EQ(string(search.roleField, "AXRole"), "AXSearchField");
    EXPECT_EQ(string(search.field, "AXValue"), "query");
    sim.keyboard.press(KeyCode::returnKey); // one line: Return types nothing
    sim.settle();
    EXPECT_EQ(string(search.field, "AXValue"), "query");

    auto form = Fixtures::placeholderField(sim.desktop, "Name");
    // Unlike the empty Chromium editor, this field keeps its value empty and offers the
    // placeholder in an attribute of its own.
    EXPECT_EQ(string(form.field, "AXValue"), "");
    EXPECT_EQ(string(form.field, "AXPlaceholderValue"), "Name");
    EXPECT_EQ(selection(form.field), (Range{0, 0}));
}

TEST(SimFixtures, PasswordFieldsBothWaysWithAndWithoutSecureInput) {
    struct Row {
        Fixtures::PasswordForm form;
        Fixtures::SecureInput secureInput;
        std::string role, subrole;
        bool tapSeesKeys;
    };
    using enum Fixtures::PasswordForm;
    using enum Fixtures::SecureInput;
    // Crosses the two ways of marking a password field with secure input on and off. Whether a tap
    // sees keys follows secure input alone; the role and subrole make no difference to it.
    const Row rows[] = {
        {SecureRole, HidesKeys, "AXSecureTextField", "<none>", false},
        {SecureRole, Off, "AXSecureTextField", "<none>", true},
        {SecureSubrole, HidesKeys, "AXTextField", "AXSecureTextField", false},
        {SecureSubrole, Off, "AXTextField", "AXSecureTextField", true},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.role + " " + row.subrole + (row.tapSeesKeys ? " tap sees keys" : " keys hidden"));
        // A fresh simulation for each row keeps typed text and the pasteboard from carrying over.
        Simulation sim;
        auto app = Fixtures::loginForm(sim.desktop, row.form, row.secureInput, "pw");
        EXPECT_EQ(string(app.password, "AXRole"), row.role);
        EXPECT_EQ(string(app.password, "AXSubrole"), row.subrole);
        EXPECT_EQ(string(app.userName, "AXRole"), "AXTextField");

        int seen = 0;
        auto tap = events().createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::ListenOnly,
                                      eventMask(EventType::KeyDown),
                                      [&](EventType, Event& event) -> std::optional<Event> {
                                          ++seen;
                                          return event;
                                      });
        // This tap is served by the main run loop and not by a thread of its own. It is never
        // explicitly enabled, yet it receives keys in the rows without secure input.
        ASSERT_TRUE(tap);
        tap->addToRunLoop(RunLoop::main());
        sim.keyboard.type("ab");
        sim.keyboard.chord({ModifierKey::LeftCommand}, 0); // select all
        sim.keyboard.chord({ModifierKey::LeftCommand}, 8); // copy: refused
        sim.settle();
        EXPECT_EQ(seen > 0, row.tapSeesKeys);
        // The desktop holds the real text, the initial "pw" followed by "ab". Accessibility shows
        // one bullet for each of the four characters.
        EXPECT_EQ(sim.desktop.text(app.password)->value, u"pwab");
        EXPECT_EQ(string(app.password, "AXValue"), "••••");
        AXValue value;
        // Everything is selected at this point, so the missing value is a refusal and not an empty
        // selection. Reading by range is refused in the same way.
        EXPECT_EQ(accessibility().copyAttribute(app.password, "AXSelectedText", value), AXError::NoValue);
        EXPECT_EQ(
            accessibility().copyParameterizedAttribute(app.password, "AXStringForRange", Range{0, 2}, value),
            AXError::NoValue);
        EXPECT_FALSE(generalPasteboard().string());
        // The callback refers to this row's counter, so the tap is taken down before the row ends.
        tap->invalidate();
    }
}
