/*
 * Builds small applications on the simulated desktop and hands back their process id and elements
 * for a scenario to work on. The work runs in one direction: a spec tree is assembled by value,
 * launched and brought to the front, and only then are elements looked up, because element handles
 * exist only after the launch. Lookups go by role, subrole or description, so changing one of
 * those in a spec means changing the matching lookup too. The desktop is the only state the
 * fixtures share. The Electron ones also create folders on the real disk.
 */
#include "Platform/Sim/Fixtures.hpp"

#include "Platform/Files.hpp"

#include "Platform/Sim/DesktopModel.hpp"
#include <cctype>

namespace Platform::Sim::Fixtures {

namespace {

// The window spans x 200 to 840 and y 120 to 600. The frames used for its contents are absolute
// rather than relative to the window, so moving it means moving them as well.
ElementSpec windowSpec(std::string title) {
    ElementSpec window;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.title = std::move(title);
    window.frame = {{200, 120}, {640, 480}};
    window.actions = {"AXRaise"};
    return window;
}

ElementSpec container(std::string role, Rect frame, std::vector<ElementSpec> children) {
    ElementSpec spec;
    spec.role = std::move(role);
    spec.frame = frame;
    spec.children = std::move(children);
    return spec;
}

// The page starts 30 below the window's top and ends with it at 150 + 450 = 600. The second field
// and the area share the origin (220, 180), so a window can hold one or the other below the first
// field, but not both without overlap.
constexpr Rect fieldFrame{{220, 150}, {600, 22}}, secondFieldFrame{{220, 180}, {600, 22}},
    areaFrame{{220, 180}, {600, 400}}, pageFrame{{200, 150}, {640, 450}};

ElementSpec focused(ElementSpec spec) {
    spec.focused = true;
    return spec;
}

// A path as the path part of a file URL: everything but unreserved characters and "/" escaped.
std::string percentEscaped(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    // The bytes are read as unsigned: a negative char would be invalid for isalnum and would give
    // a negative index into the hex digits.
    for (unsigned char c : path) {
        bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            escaped.push_back(static_cast<char>(c));
            continue;
        }
        // High half first, then low: a space (0x20) becomes "%20", and a two-byte UTF-8 letter
        // such as C3 A9 becomes "%C3%A9".
        escaped += {'%', hex[c >> 4], hex[c & 15]};
    }
    return escaped;
}

std::string fileURL(const std::string& folder) {
    return "file://" + percentEscaped(folder) + "/";
}

// Callers fill this by position, so the order of the three strings matters.
struct Identity {
    std::string bundle, name, path; // path: the bundle folder on disk
};
struct Launched {
    int pid;
    Element window;
};

// Launching comes first because it yields the process id that activation and the window lookup
// need. The window is found by role alone, which is unambiguous as long as the spec holds a single
// window. The identity is taken by value, so its strings can be moved out while a shared constant
// stays intact.
Launched launchInFront(Desktop& desktop, Identity identity, ElementSpec window, ApplicationKnobs knobs) {
    ApplicationSpec spec;
    spec.bundleIdentifier = std::move(identity.bundle);
    spec.name = std::move(identity.name);
    spec.bundleURL = fileURL(identity.path);
    spec.windows.push_back(std::move(window));
    spec.knobs = knobs;
    auto pid = desktop.launch(std::move(spec));
    desktop.activate(pid);
    return {pid, desktop.findByRole(pid, "AXWindow")};
}

// Both strings must match exactly; an empty subrole therefore picks the element that has none, not
// one with any subrole.
Element withSubrole(Desktop& desktop, int pid, const std::string& role, const std::string& subrole) {
    return desktop.find(
        pid, [&](const ElementSpec& spec) { return spec.role == role && spec.subrole == subrole; });
}

// Nests the editor in a web area inside the window. The editor must keep the role AXTextArea,
// since the last lookup finds it by that, and it must arrive already focused if it is to have the
// focus.
RichEditor launchBrowser(Desktop& desktop, ElementSpec editor, ApplicationKnobs knobs) {
    auto window = windowSpec("Editor");
    auto page = container("AXWebArea", pageFrame, {std::move(editor)});
    page.attributes["ChromeAXNodeId"] = std::string("1");
    window.children.push_back(std::move(page));
    auto [pid, windowElement] =
        launchInFront(desktop, {"org.chromium.Chromium", "Chromium", "/Applications/Chromium.app"},
                      std::move(window), knobs);
    return {pid, windowElement, desktop.findByRole(pid, "AXWebArea"), desktop.findByRole(pid, "AXTextArea")};
}

} // namespace

RichEditor browserPage(Desktop& desktop, ElementSpec editor, ApplicationKnobs knobs) {
    return launchBrowser(desktop, std::move(editor), knobs);
}

// The caret starts after the last character. Its position counts UTF-16 units, not bytes or
// characters: "a" followed by an emoji outside the basic plane puts it at 3.
ElementSpec textArea(const std::string& text, Rect frame, bool multiLine) {
    ElementSpec spec;
    spec.role = multiLine ? "AXTextArea" : "AXTextField";
    spec.frame = frame;
    TextState state;
    state.value = toUtf16(text);
    state.multiLine = multiLine;
    state.select(static_cast<long long>(state.value.size()), 0);
    spec.text = state;
    return spec;
}

// The empty search field comes first in the window but the text area has the focus, so the focused
// element is not simply the first text element.
TextEdit textEdit(Desktop& desktop, const std::string& text, ApplicationKnobs knobs) {
    auto window = windowSpec("Untitled");
    auto field = textArea("", fieldFrame, false);
    field.attributes["AXDescription"] = std::string("search");
    window.children.push_back(std::move(field));
    window.children.push_back(container("AXScrollArea", areaFrame, {focused(textArea(text, areaFrame))}));
    auto [pid, windowElement] =
        launchInFront(desktop, {"com.apple.TextEdit", "TextEdit", "/System/Applications/TextEdit.app"},
                      std::move(window), knobs);
    return {pid, windowElement, desktop.findByRole(pid, "AXTextArea"),
            desktop.findByRole(pid, "AXTextField")};
}

SourceEditor xcode(Desktop& desktop, const std::string& text, ApplicationKnobs knobs) {
    // The view's value is one line break longer than the text passed in. A test that compares
    // values has to allow for it.
    auto view = focused(textArea(text + "\n", areaFrame));
    view.text->keepsFinalNewline = true;
    // textArea left the caret after the added line break; this moves it back to the end of the
    // caller's text. For "ab" the value has 3 units and the caret goes to 2.
    view.text->select(static_cast<long long>(toUtf16(text).size()), 0);
    view.attributes["AXDescription"] = std::string("Source Editor");
    auto window = windowSpec("main.swift");
    window.children.push_back(container("AXScrollArea", areaFrame, {std::move(view)}));
    auto [pid, windowElement] = launchInFront(
        desktop, {"com.apple.dt.Xcode", "Xcode", "/Applications/Xcode.app"}, std::move(window), knobs);
    return {pid, windowElement, desktop.findByRole(pid, "AXTextArea")};
}

// Gives a focused text area the attributes of a web editor, without launching anything. The class
// names are what tells one kind of editor from another here; the web rules and the text shown
// while empty are passed in along with them and should fit them.
ElementSpec webEditor(const std::string& text, std::vector<std::string> classes, WebText web,
                      std::optional<std::u16string> shownWhenEmpty) {
    auto editor = focused(textArea(text, areaFrame));
    AXArray classList;
    for (auto& name : classes)
        classList.push_back(AXValue(name));
    editor.attributes["AXDOMClassList"] = classList;
    editor.attributes["ChromeAXNodeId"] = std::string("412");
    editor.attributes["AXDOMIdentifier"] = std::string("editor");
    editor.text->web = std::move(web);
    editor.text->shownWhenEmpty = std::move(shownWhenEmpty);
    return editor;
}

// The same placeholder serves as the description and as the text shown while the editor is empty,
// so a reader can recognise it by comparing the two.
RichEditor chromiumEditor(Desktop& desktop, const std::string& text, ApplicationKnobs knobs) {
    auto editor =
        webEditor(text, {"tiptap", "ProseMirror"}, {true, "paragraph"}, toUtf16(richEditorPlaceholder));
    editor.attributes["AXDescription"] = std::string(richEditorPlaceholder);
    return launchBrowser(desktop, std::move(editor), knobs);
}

// While empty this editor shows a lone line break, where chromiumEditor shows its placeholder.
RichEditor codeMirror(Desktop& desktop, const std::string& text, ApplicationKnobs knobs) {
    return launchBrowser(desktop,
                         webEditor(text, {"cm-content", "cm-lineWrapping"}, {true, "cm-line"}, u"\n"), knobs);
}

namespace {

ElectronApp launchElectron(Desktop& desktop, const std::string& folder, ElementSpec area, ApplicationKnobs knobs) {
    auto bundlePath = Files::join(folder, "Quill Notes.app");
    // These folders are really created under the caller's folder, before the launch, so that the
    // bundle URL already leads to a bundle with the framework in it. Nothing here removes them
    // again.
    Files::createDirectories(Files::join(bundlePath, "Contents/Frameworks/Electron Framework.framework"));
    auto page = container("AXWebArea", pageFrame, {std::move(area)});
    page.attributes["ChromeAXNodeId"] = std::string("1");
    auto window = windowSpec("Quill Notes");
    window.children.push_back(std::move(page));
    auto [pid, windowElement] = launchInFront(desktop, {"com.example.QuillNotes", "Quill Notes", bundlePath},
                                              std::move(window), knobs);
    // The path and its URL are both returned because they differ: the space in "Quill Notes.app"
    // is "%20" in the URL. The URL is the same string the application was launched with.
    return {pid,
            windowElement,
            desktop.findByRole(pid, "AXWebArea"),
            desktop.findByRole(pid, "AXTextArea"),
            bundlePath,
            fileURL(bundlePath)};
}

} // namespace

// A plain text area with a node id but no class list or web text rules, unlike electronCodeEditor.
ElectronApp electron(Desktop& desktop, const std::string& folder, const std::string& text,
                     ApplicationKnobs knobs) {
    auto area = focused(textArea(text, areaFrame));
    area.attributes["ChromeAXNodeId"] = std::string("37");
    return launchElectron(desktop, folder, std::move(area), knobs);
}

// Uses codeMirror's classes and empty text, but with the first web text setting off instead of on.
ElectronApp electronCodeEditor(Desktop& desktop, const std::string& folder, const std::string& text,
                               ApplicationKnobs knobs) {
    auto editor = webEditor(text, {"cm-content", "cm-lineWrapping"}, {false, "cm-line"}, u"\n");
    editor.frame = areaFrame;
    return launchElectron(desktop, folder, std::move(editor), knobs);
}

WebPage safari(Desktop& desktop, const std::string& text, ApplicationKnobs knobs, int groupsInside) {
    std::vector<ElementSpec> fields = {textArea("", fieldFrame, false), focused(textArea(text, {{220, 200}, {600, 300}}))};
    // Each pass wraps what there is so far in one more group. With 2 the page holds a group, which
    // holds a group, which holds both fields; with 0 or less the fields sit directly in the page.
    // The lookups below go by role, so the depth does not change them.
    for (int level = 0; level < groupsInside; ++level) {
        std::vector<ElementSpec> inside;
        inside.push_back(container("AXGroup", pageFrame, std::move(fields)));
        fields = std::move(inside);
    }
    auto page = container("AXWebArea", pageFrame, std::move(fields));
    page.attributes["AXURL"] = std::string("https://example.com/comments");
    auto window = windowSpec("Comments");
    window.children.push_back(container("AXScrollArea", pageFrame, {std::move(page)}));
    auto [pid, windowElement] = launchInFront(
        desktop, {"com.apple.Safari", "Safari", "/Applications/Safari.app"}, std::move(window), knobs);
    return {pid, windowElement, desktop.findByRole(pid, "AXWebArea"), desktop.findByRole(pid, "AXTextArea"),
            desktop.findByRole(pid, "AXTextField")};
}

// Two ways an application can present a search field: a text field with the search subrole, and an
// element whose role itself is AXSearchField. The role lookup cannot return the first one, whose
// role stays AXTextField.
SearchFields searchFields(Desktop& desktop, const std::string& text, ApplicationKnobs knobs) {
    auto native = focused(textArea(text, fieldFrame, false));
    native.subrole = "AXSearchField";
    auto byRole = textArea("", secondFieldFrame, false);
    byRole.role = "AXSearchField";
    auto window = windowSpec("Find");
    window.children.push_back(std::move(native));
    window.children.push_back(std::move(byRole));
    auto [pid, windowElement] =
        launchInFront(desktop, {"com.apple.finder", "Finder", "/System/Library/CoreServices/Finder.app"},
                      std::move(window), knobs);
    return {pid, windowElement, withSubrole(desktop, pid, "AXTextField", "AXSearchField"),
            desktop.findByRole(pid, "AXSearchField")};
}

PlaceholderField placeholderField(Desktop& desktop, const std::string& placeholder, ApplicationKnobs knobs) {
    auto field = focused(textArea("", fieldFrame, false));
    // The placeholder is only an attribute here and the value stays empty, whereas chromiumEditor
    // shows its placeholder as text.
    field.attributes["AXPlaceholderValue"] = placeholder;
    auto window = windowSpec("Contact");
    window.children.push_back(std::move(field));
    auto [pid, windowElement] =
        launchInFront(desktop, {"com.apple.AddressBook", "Contacts", "/System/Applications/Contacts.app"},
                      std::move(window), knobs);
    return {pid, windowElement, desktop.findByRole(pid, "AXTextField")};
}

// The password field has the focus and starts with the given password; the field above it is
// empty.
LoginForm loginForm(Desktop& desktop, PasswordForm form, SecureInput secureInput, const std::string& password,
                    ApplicationKnobs knobs) {
    auto secret = focused(textArea(password, secondFieldFrame, false));
    secret.text->secure = true;
    // The field is secure in either case; only HidesKeys also turns on secure input.
    secret.text->secureInput = secureInput == SecureInput::HidesKeys;
    // SecureRole puts AXSecureTextField in the role and leaves the subrole empty; otherwise the
    // role is AXTextField and the subrole carries it.
    bool byRole = form == PasswordForm::SecureRole;
    std::string role = byRole ? "AXSecureTextField" : "AXTextField",
                subrole = byRole ? "" : "AXSecureTextField";
    secret.role = role;
    secret.subrole = subrole;
    auto window = windowSpec("Sign In");
    window.children.push_back(textArea("", fieldFrame, false));
    window.children.push_back(std::move(secret));
    auto [pid, windowElement] = launchInFront(
        desktop, {"com.example.Vault", "Vault", "/Applications/Vault.app"}, std::move(window), knobs);
    // In the subrole form both fields have the role AXTextField, so the name field is told apart
    // by its empty subrole.
    return {pid, windowElement, withSubrole(desktop, pid, "AXTextField", ""),
            withSubrole(desktop, pid, role, subrole)};
}

namespace {

const Identity mailIdentity{"com.apple.mail", "Mail", "/System/Applications/Mail.app"};

// A message body as Mail shows it: a web area of markers only, ending in its own line break.
ElementSpec mailBody(const std::string& text, Rect frame) {
    // The role changes from text area to web area but the text state stays, so the body itself is
    // the editable element, with no separate text area inside. As in xcode, the caret goes before
    // the added line break.
    auto body = focused(textArea(text + "\n", frame));
    body.role = "AXWebArea";
    body.text->keepsFinalNewline = true;
    body.text->select(static_cast<long long>(toUtf16(text).size()), 0);
    WebText web;
    web.markersOnly = true;
    web.noBreakSpaceAtParagraphEnd = true;
    body.text->web = web;
    return body;
}

} // namespace

MailCompose mailCompose(Desktop& desktop, const std::string& body, ApplicationKnobs knobs) {
    auto window = windowSpec("New Message");
    auto to = textArea("", {{220, 130}, {600, 22}}, false);
    to.attributes["AXDescription"] = std::string("To:");
    auto cc = textArea("", {{220, 155}, {600, 22}}, false);
    cc.attributes["AXDescription"] = std::string("Cc:");
    auto subject = textArea("", {{220, 180}, {600, 22}}, false);
    subject.attributes["AXDescription"] = std::string("Subject:");
    // To and Cc sit one level deeper than Subject, which is a direct child of the window, so the
    // three header fields are not siblings.
    window.children.push_back(container("AXGroup", {{220, 130}, {600, 50}}, {std::move(to), std::move(cc)}));
    window.children.push_back(std::move(subject));
    window.children.push_back(
        container("AXScrollArea", {{220, 210}, {600, 380}}, {mailBody(body, {{220, 210}, {600, 380}})}));
    auto [pid, windowElement] = launchInFront(desktop, mailIdentity, std::move(window), knobs);
    // The three header fields share a role and have no subrole set, so only the description
    // separates them. The names looked up must match those set above letter for letter, colon
    // included.
    auto described = [&](const char* name) {
        return desktop.find(pid, [&](const ElementSpec& spec) {
            auto found = spec.attributes.find("AXDescription");
            return found != spec.attributes.end() && found->second == AXValue(name);
        });
    };
    return {pid,
            windowElement,
            described("To:"),
            described("Cc:"),
            described("Subject:"),
            desktop.findByRole(pid, "AXWebArea")};
}

MailViewer mailViewer(Desktop& desktop, const std::string& message, ApplicationKnobs knobs) {
    auto window = windowSpec("Inbox");
    auto area = mailBody(message, pageFrame);
    // The message keeps its focus and caret but refuses edits, which is what sets it apart from
    // the body in mailCompose.
    area.text->editable = false;
    window.children.push_back(container("AXScrollArea", pageFrame, {std::move(area)}));
    auto [pid, windowElement] = launchInFront(desktop, mailIdentity, std::move(window), knobs);
    return {pid, windowElement, desktop.findByRole(pid, "AXWebArea")};
}

} // namespace Platform::Sim::Fixtures
