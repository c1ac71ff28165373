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
