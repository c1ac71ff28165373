#pragma once
// Fixtures: applications a scenario can launch on the simulated desktop.
//
// Each function launches one application, brings it forward with its main text element focused
// (caret at the end of the text unless said otherwise) and returns its pid with the elements a
// test needs. Texts are UTF-8; every element behaves as the desktop's text views do (typing,
// Command+V/C/X/A/Z, Tab and Shift-Tab moving the focus along the window's fields, accessibility
// writes, clicks placing the caret), plus what is said here.

#include "Platform/Sim/Desktop.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Platform::Sim::Fixtures {

// A TextEdit-like editor: one window with a multi-line text area (focused) and a single-line
// field above it.
struct TextEdit {
    int pid = 0;
    Element window;
    Element textArea;
    Element field;
};
TextEdit textEdit(Desktop& desktop, const std::string& text = {}, ApplicationKnobs knobs = {});

// A text area element spec with the given text and the caret at its end.
ElementSpec textArea(const std::string& text, Rect frame, bool multiLine = true);

// An Xcode-like source editor ("com.apple.dt.Xcode"). Its text view ("AXTextArea") always ends
// with a line break nobody typed: `text` is shown followed by "\n", the caret sits before that
// break, and any change that leaves the view without a final break gets one back.
struct SourceEditor {
    int pid = 0;
    Element window;
    Element textView;
};
SourceEditor xcode(Desktop& desktop, const std::string& text = {}, ApplicationKnobs knobs = {});

// A rich text editor on a page of a Chromium-like browser ("org.chromium.Chromium"):
// window > "AXWebArea" > editor. The editor is an "AXTextArea" with "ChromeAXNodeId", the DOM
// classes "tiptap" and "ProseMirror", "AXDOMIdentifier" "editor", the placeholder as
// "AXDescription", and it answers text markers (a marker selection, ranges for its elements, the
// length and string of a range, next and previous markers, the element of a marker). Its
// children are one "AXGroup" per line of the text (class "paragraph"; an empty one also
// "is-empty"), each holding an "AXStaticText" with the line; "AXValue" is the lines joined by
// "\n". While empty it shows its placeholder: "AXValue" reads the placeholder, the only block is
// "is-empty", and the markers and selection see the empty text.
struct RichEditor {
    int pid = 0;
    Element window;
    Element webArea;
    Element editor;
};
inline constexpr const char* richEditorPlaceholder = "Write something…";
RichEditor chromiumEditor(Desktop& desktop, const std::string& text = {}, ApplicationKnobs knobs = {});

// The element spec of such an editor, for a scenario that builds its own page: a focused
// "AXTextArea" with the text (caret at its end), the DOM classes, "ChromeAXNodeId" "412",
// "AXDOMIdentifier" "editor", the web text model and what "AXValue" shows while empty. Without
// paragraph blocks its children are the ElementSpec's own, and every marker belongs to the editor.
ElementSpec webEditor(const std::string& text, std::vector<std::string> classes, WebText web,
                      std::optional<std::u16string> shownWhenEmpty = std::nullopt);
// The browser showing a page with that editor, launched in front.
RichEditor browserPage(Desktop& desktop, ElementSpec editor, ApplicationKnobs knobs = {});

// A code editor on a page of the same browser: the editor's DOM classes are "cm-content" and
// "cm-lineWrapping", each line is an "AXGroup" of class "cm-line", and while the text is empty
// "AXValue" reads a single "\n" (the empty line's break) with one block. Markers as above.
RichEditor codeMirror(Desktop& desktop, const std::string& text = {}, ApplicationKnobs knobs = {});

// An Electron-like application ("com.example.QuillNotes"): its bundle folder "Quill Notes.app"
// is made inside `folder` (a test's temporary folder) and holds
// "Contents/Frameworks/Electron Framework.framework"; its bundle URL is that folder as a file URL
// with percent escapes ("file:///…/Quill%20Notes.app/"). Its window holds a web area with a plain
// text area (with "ChromeAXNodeId", no editor classes).
struct ElectronApp {
    int pid = 0;
    Element window;
    Element webArea;
    Element textArea;
    std::string bundlePath; // the folder on disk, without escapes
    std::string bundleURL;
};
ElectronApp electron(Desktop& desktop, const std::string& folder, const std::string& text = {},
                     ApplicationKnobs knobs = {});

// The same application showing a code editor instead: its focused editor is the web editor spec
// with the DOM classes "cm-content" and "cm-lineWrapping" (no paragraph blocks; "AXValue" reads a
// single "\n" while empty), found as `textArea`.
ElectronApp electronCodeEditor(Desktop& desktop, const std::string& folder, const std::string& text = {},
                               ApplicationKnobs knobs = {});

// A Safari-like browser ("com.apple.Safari") showing a page: window > "AXScrollArea" >
// "AXWebArea" > a text area (focused) and a single-line text field, both inside `groupsInside`
// nested "AXGroup" elements of the page.
struct WebPage {
    int pid = 0;
    Element window;
    Element webArea;
    Element textArea;
    Element field;
};
WebPage safari(Desktop& desktop, const std::string& text = {}, ApplicationKnobs knobs = {}, int groupsInside = 0);

// A window with two search fields, both single-line: the native kind ("AXTextField" with subrole
// "AXSearchField", focused) and one whose role is "AXSearchField".
struct SearchFields {
    int pid = 0;
    Element window;
    Element field;     // subrole "AXSearchField"
    Element roleField; // role "AXSearchField"
};
SearchFields searchFields(Desktop& desktop, const std::string& text = {}, ApplicationKnobs knobs = {});

// A form with an empty single-line field (focused) that shows `placeholder` as
// "AXPlaceholderValue"; its "AXValue" is empty.
struct PlaceholderField {
    int pid = 0;
    Element window;
    Element field;
};
PlaceholderField placeholderField(Desktop& desktop, const std::string& placeholder = "Name",
                                  ApplicationKnobs knobs = {});

// A login form: a user-name field and a password field (focused) holding `password`. The password
// field reads its "AXValue" as one bullet per character, never answers "AXSelectedText", and
// refuses to copy. It reports either role "AXSecureTextField", or role "AXTextField" with subrole
// "AXSecureTextField". With `SecureInput::HidesKeys` the application hides keys from session taps
// while the field is focused, as secure input does; with `Off` the taps see them.
enum class PasswordForm { SecureRole, SecureSubrole };
enum class SecureInput { HidesKeys, Off };
struct LoginForm {
    int pid = 0;
    Element window;
    Element userName;
    Element password;
};
LoginForm loginForm(Desktop& desktop, PasswordForm form, SecureInput secureInput,
                    const std::string& password = "hunter2", ApplicationKnobs knobs = {});

// A Mail-like application ("com.apple.mail") with a compose window in front: a group holding the
// To and Cc fields, the Subject field, and a scroll area around the message body. The body is an
// "AXWebArea" (focused, caret at the end of `body`) reached through text markers alone: it
// answers no "AXValue" or "AXSelectedTextRange" and takes no writes of them; its text always ends
// with a line break nobody typed, and a space typed at the end of a paragraph is kept as a
// no-break space until typing goes on after it.
struct MailCompose {
    int pid = 0;
    Element window;
    Element to, cc, subject;
    Element body;
};
MailCompose mailCompose(Desktop& desktop, const std::string& body = {}, ApplicationKnobs knobs = {});

// The same application showing a received message: a viewer window whose web area (focused,
// answering markers like the compose body, not editable) holds the message; no header fields.
struct MailViewer {
    int pid = 0;
    Element window;
    Element message;
};
MailViewer mailViewer(Desktop& desktop, const std::string& message, ApplicationKnobs knobs = {});

} // namespace Platform::Sim::Fixtures

namespace Platform::Sim::Fixtures {

// A page application (Electron-like, "com.example.Inkwell") whose page is not one text field:
// window > "AXWebArea" > page root ("AXGroup" with the DOM classes "notion-page-content" and
// "whenContentEditable") > a header of controls (a button, an image, a check box, a link and a
// pop-up button, some holding text areas that look like blocks, and a static title), the blocks,
// and a footer. Each block is an "AXTextArea" web editor with the DOM classes "notranslate" and
// "content-editable-leaf-rtl", "AXDOMIdentifier" "block-<n>" (n from 1, new blocks count on), its
// own "ChromeAXNodeId" and marker selection; one has the focus. Besides typing inside a block, the
// page reacts only as such pages do:
// - Return with the caret at a block's end focuses a new empty block below it; at its start (in a
//   block with text) it inserts an empty block before it and the caret stays;
// - Esc selects the focused block and a Delete next removes it (its element dies; the focus goes
//   to the block before, else the one after); Forward Delete in an empty block with a block after
//   it, and Delete in an empty last block, remove that block;
// - Command+Z and Command+Shift+Z undo and redo the page's edits (typing runs together into one
//   step); Command+V pastes plain text at the caret; Command+X and Command+C cut and copy the
//   selection, across blocks too (a cut joins what is left of the first and last block);
// - Shift with the arrows, Option+Shift and Command+Shift with left and right extend one page-wide
//   selection across blocks; the focus follows its moving end; a plain arrow collapses it;
// - a caret write on a block focuses it.
struct PageKnobs {
    Duration latency = milliseconds(2); // the application's key and accessibility latency
    // Lazy listing: only the blocks this many places around the focused one are children of the
    // root; the window moves with the focus. Absent: every block is listed.
    std::optional<int> listedAround;
    bool replacesBlocksOnEdit = false;      // an edit replaces the block's element, keeping its identifier
    std::optional<std::size_t> refusesFocus; // the block at this index takes caret writes, never the focus
    Duration cutLatency = Duration::zero();  // a cut's or copy's pasteboard write lands this much later
    Duration pasteLatency = Duration::zero(); // Command+V reads the pasteboard this much later
};
class PageBehaviour;
struct PageApp {
    int pid = 0;
    Element window;
    Element root;
    std::shared_ptr<PageBehaviour> page;
};
PageApp notionPage(Desktop& desktop, const std::vector<std::string>& blocks, std::size_t focusedBlock,
                   long long caret, PageKnobs knobs = {});
// The page's blocks, listed or not, in order: their texts, and which one has the focus.
std::vector<std::string> pageTexts(Desktop& desktop, const PageApp& app);
std::optional<std::size_t> focusedBlock(Desktop& desktop, const PageApp& app);
// The block elements as they are now (listed or not), in page order.
std::vector<Element> pageBlocks(Desktop& desktop, const PageApp& app);

} // namespace Platform::Sim::Fixtures
