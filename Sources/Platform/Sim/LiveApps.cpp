/*
 * Simulates the system's open command together with the applications it starts. installLiveApps
 * registers a handler for /usr/bin/open; each call is parsed into an entry of the application
 * table, launchApp builds the window that fits the entry's kind, and prepare applies the knobs for
 * focus, sheets, readability and activation. The field an application types into is noted under
 * its bundle identifier in a shared state with its own lock, where liveField finds it later.
 * Everything about elements and processes lives in the desktop model behind the model's lock, and
 * the two locks are not held together here. Delayed effects run on threads that sleep first and
 * then change the model.
 */
#include "Platform/Sim/LiveApps.hpp"

#include "Platform/Components.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/LiveBehaviours.hpp"
#include "Platform/Sim/VimEmulation.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Utf.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Platform::Sim {

namespace {

// The cap is 1,048,576 bytes per document.
constexpr std::size_t mostDocumentBytes = 1 << 20;
// The text area lies inside the window with room on all sides, while the page starts 30 points
// below the window's top and reaches its left, right and bottom edges.
constexpr Rect windowFrame{{200, 120}, {640, 480}}, areaFrame{{220, 180}, {600, 400}},
    pageFrame{{200, 150}, {640, 450}};

// The field each running application types into, by bundle identifier.
struct LiveState {
    // Guards `fields`. Nothing here removes an entry, so one can outlast its application;
    // liveField therefore asks whether the application runs before it trusts the map.
    Lock lock;
    std::map<std::string, Element> fields;
};

LiveState& liveState() {
    return Platform::shared<LiveState>();
}

// A relaunch under the same bundle identifier replaces the earlier field.
void noteField(const std::string& bundle, Element field) {
    auto& state = liveState();
    std::lock_guard held(state.lock);
    state.fields[bundle] = field;
}

// Picks the window contents in launchApp and, for some kinds, the behaviour attached after the
// launch.
enum class Kind { native, notes, xcode, vscode, quill, obsidian, mail, browser };

// `name` is what "open -a" must match and what names the bundle folder; `bundle` is the key for
// the running process and its noted field.
struct LiveApp {
    std::string_view name;
    std::string_view bundle;
    Kind kind;
};

constexpr LiveApp kApps[] = {
    {"TextEdit", "com.apple.TextEdit", Kind::native},
    {"Stickies", "com.apple.Stickies", Kind::native},
    {"CotEditor", "com.coteditor.CotEditor", Kind::native},
    {"MarkEdit", "app.cyan.markedit", Kind::native},
    {"Notes", "com.apple.Notes", Kind::notes},
    {"Xcode", "com.apple.dt.Xcode", Kind::xcode},
    {"Visual Studio Code", "com.microsoft.VSCode", Kind::vscode},
    {"Quill Notes", "com.example.QuillNotes", Kind::quill},
    {"Obsidian", "md.obsidian", Kind::obsidian},
    {"Mail", "com.apple.mail", Kind::mail},
    {"Safari", "com.apple.Safari", Kind::browser},
    {"Google Chrome", "com.google.Chrome", Kind::browser},
    {"Firefox", "org.mozilla.firefox", Kind::browser},
};

// The match is exact, including case; an unknown name gives null, which open turns into its error
// message.
const LiveApp* appNamed(std::string_view name) {
    for (auto& app : kApps)
        if (app.name == name) return &app;
    return nullptr;
}

const LiveApp* appWithBundle(std::string_view bundle) {
    for (auto& app : kApps)
        if (app.bundle == bundle) return &app;
    return nullptr;
}

// Returns -1 for anything but a hexadecimal digit, so callers can test for a valid digit with >=
// 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" becomes "A", while an incomplete or invalid escape such as "%4" or "%zz" is copied as it
// stands. A plus sign is not turned into a space.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test covers both digits, and `low` is read only after `high` proved valid, so
        // neither index runs past the end.
        int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1,
            low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (text[i] == '%' && high >= 0 && low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            // Skips the two digits; the loop's own step then passes the percent sign.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string escapedPath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    // Bytes are taken as unsigned: a negative char would be invalid for isalnum and would index
    // outside `hex`. A space (0x20) splits into 2 and 0 and becomes "%20"; slashes stay, so the
    // path keeps its folders.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            escaped.push_back(static_cast<char>(c));
        else
            escaped += {'%', hex[c >> 4], hex[c & 15]};
    }
    return escaped;
}

// Letters alone may stand before the first colon. "mailto:someone" is a URL, while "/tmp/a:b" is
// not because of its slashes, so file paths with a colon still count as files.
bool isURL(std::string_view argument) {
    auto colon = argument.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : argument.substr(0, colon))
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

// No path and every read outcome other than Read give the same empty text, so callers cannot tell
// a failed read from an empty document.
std::string documentText(const std::optional<std::string>& path) {
    if (!path) return {};
    auto read = Files::readBounded(*path, mostDocumentBytes);
    return read.outcome == Files::BoundedRead::Outcome::Read ? read.bytes : std::string();
}

// Takes off one newline at most: "a\n\n" becomes "a\n".
std::string withoutFinalNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

ElementSpec windowSpec(std::string title) {
    ElementSpec window;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.title = std::move(title);
    window.frame = windowFrame;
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

// The area asks for the focus, so a caller that adds it to a window already running has to clear
// that flag and set the focus itself.
ElementSpec nativeArea(const std::string& text) {
    auto area = Fixtures::textArea(text, areaFrame);
    area.focused = true;
    return area;
}

// The attribute value of one tag, `name=value`, `name='value'` or `name="value"`.
std::optional<std::string> tagAttribute(std::string_view tag, std::string_view name) {
    // Three results matter to callers: no value when the attribute is absent, an empty string for
    // a bare one such as `autofocus`, and otherwise the text after the equals sign.
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        // A name counts only after white space, so "id" is not found inside "width" or "data-id";
        // the test after it likewise refuses longer names that merely begin with it.
        bool starts = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        auto after = at + name.size();
        if (!starts || after >= tag.size() ||
            (tag[after] != '=' && !std::isspace(static_cast<unsigned char>(tag[after])) &&
             tag[after] != '>')) {
            // Going on behind the rejected match guarantees progress and still finds a later, real
            // attribute of the same tag.
            at = after;
            continue;
        }
        if (tag[after] != '=') return std::string();
        auto value = tag.substr(after + 1);
        if (!value.empty() && (value.front() == '\'' || value.front() == '"')) {
            auto end = value.find(value.front(), 1);
            // For `"a b"` the closing quote is at 4, so three characters from 1 on are taken.
            // Without a closing quote the rest of the tag is the value.
            return std::string(value.substr(1, end == std::string_view::npos ? value.size() : end - 1));
        }
        // An unquoted value ends at a blank or at the tag's own ">", which is still part of `tag`.
        auto end = value.find_first_of(" \t\n>");
        return std::string(value.substr(0, end));
    }
    return std::nullopt;
}

// The fields a page declares, in order.
std::vector<ElementSpec> pageFields(const std::string& html) {
    std::vector<ElementSpec> fields;
    double top = pageFrame.origin.y + 10;
    // Stacks the fields from top to bottom with 10 points between them: a first input of height 22
    // sits at y 160 and the next field at y 192.
    auto place = [&](ElementSpec spec, double height) {
        spec.frame = {{pageFrame.origin.x + 10, top}, {600, height}};
        top += height + 10;
        fields.push_back(std::move(spec));
    };
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        auto end = html.find('>', at);
        if (end == std::string::npos) break;
        std::string_view tag(html.data() + at, end - at + 1);
        // The text between this tag and the next `closing`, or nothing when there is none. The
        // first closing tag ends it, even if it belongs to a nested element.
        auto closes = [&](std::string_view closing) {
            auto found = html.find(closing, end);
            return found == std::string::npos ? std::string_view()
                                              : std::string_view(html.data() + end + 1, found - end - 1);
        };
        auto id = tagAttribute(tag, "id");
        if (tag.starts_with("<textarea")) {
            auto area = Fixtures::textArea("", areaFrame);
            area.focused = tagAttribute(tag, "autofocus").has_value();
            if (id) area.attributes["AXDOMIdentifier"] = *id;
            // 14-point lines as the pages set them: a row is 17 points, plus the border.
            auto rows = tagAttribute(tag, "rows");
            // rows=4 gives 17 * 4 + 4 = 72 points. A missing, zero or non-numeric count falls back
            // to 140.
            place(std::move(area),
                  rows && std::atoi(rows->c_str()) > 0 ? 17.0 * std::atoi(rows->c_str()) + 4 : 140);
        } else if (tag.starts_with("<div") && tagAttribute(tag, "contenteditable")) {
            // A "<p>" inside the div decides whether the editor structures its text in paragraphs.
            // The page's own content is used for nothing else; the editor starts empty.
            bool paragraphs = closes("</div>").find("<p>") != std::string_view::npos;
            auto editor = Fixtures::webEditor("", {}, WebText{paragraphs, "paragraph"});
            editor.focused = false;
            editor.attributes.erase("AXDescription");
            if (id) editor.attributes["AXDOMIdentifier"] = *id;
            place(std::move(editor), 120);
        } else if (tag.starts_with("<input")) {
            // An input without a type is a text field, as in HTML. Types outside the three below,
            // such as checkboxes, yield no field and take no space.
            auto type = tagAttribute(tag, "type").value_or("text");
            if (type == "text" || type == "search" || type == "password") {
                auto input = Fixtures::textArea("", areaFrame, false);
                if (type == "search") input.subrole = "AXSearchField";
                if (type == "password") {
                    input.subrole = "AXSecureTextField";
                    input.text->secure = true;
                }
                input.focused = tagAttribute(tag, "autofocus").has_value();
                if (id) input.attributes["AXDOMIdentifier"] = *id;
                place(std::move(input), 22);
            }
        }
        at = end + 1;
    }
    return fields;
}

std::string pageHTML(const std::optional<std::string>& page) {
    if (!page) return {};
    if (page->starts_with("data:")) {
        // What precedes the first comma of a data URL, its media type, is ignored, and the rest is
        // percent-decoded. Web addresses not ending in ".html" give an empty page with no fields.
        auto comma = page->find(',');
        return comma == std::string::npos ? std::string()
                                          : percentDecoded(std::string_view(*page).substr(comma + 1));
    }
    if (page->ends_with(".html")) return documentText(page);
    return {};
}

// An application bundle on the scenario's disk; Electron's holds its framework.
std::string bundleFolder(Desktop& desktop, std::string_view name, bool electron) {
    // The folder is really created below the desktop's system root, so code that inspects the
    // bundle on disk finds it. The nested framework folder is what marks an Electron application.
    auto path = Files::join(Files::join(desktop.systemRoot(), "Applications"), std::string(name) + ".app");
    Files::createDirectories(electron ? Files::join(path, "Contents/Frameworks/Electron Framework.framework")
                                      : path);
    return path;
}

// What Notes does with Command+N: a new note, focused.
class NotesBehaviour final : public Behaviour {
  public:
    bool key(const std::shared_ptr<Desktop::Model>& model, App& app, const Event& event) override {
        if (event.type() != EventType::KeyDown || !(event.flags() & EventFlags::command)) return false;
        auto* source = model->currentLayoutSource();
        if (!source || !source->layout) return false;
        std::uint32_t dead = 0;
        std::u16string out;
        // The key is translated by the current layout with no modifiers, so Command+N follows the
        // key that types "n" on that layout instead of a fixed key code. Dead keys are off, so the
        // key yields its character at once.
        source->layout->translate(event.keyCode(), KeyAction::Down, 0, 40, true, dead, 4, out);
        // False leaves the event unhandled by this behaviour; a Notes process without a window has
        // nowhere to put the note.
        if (out != u"n" || app.windows.empty()) return false;
        auto window = app.windows.front();
        auto note = nativeArea("");
        note.focused = false;
        auto id = model->build(app.pid, window, std::move(note));
        // build makes the node, but it joins the window's tree only through this list. The focus
        // moves afterwards, once the note is in place.
        model->nodes[window].children.push_back(id);
        app.focused = id;
        made = Element{id};
        return true;
    }
    void textEdited(Desktop::Model&, App&, Node&, const TextSnapshot&, UndoGrouping) override {}
    void selectionWritten(Desktop::Model&, App&, Node&) override {}
    std::optional<Element> made;
};

// `field` stays empty for an application that has nothing to type into yet; prepare then notes no
// field and applies no field knobs.
struct Launch {
    int pid = 0;
    std::optional<Element> field;
};

Launch launchApp(Desktop& desktop, const LiveApp& app, const std::optional<std::string>& argument,
                 const LiveAppKnobs& knobs) {
    ApplicationSpec spec;
    spec.bundleIdentifier = std::string(app.bundle);
    spec.name = std::string(app.name);
    spec.knobs = knobs.application;
    // Any value but atOnce starts the application refusing activation. With `late`, prepare lifts
    // the refusal after a delay; otherwise it stays.
    spec.knobs.refusesActivation = knobs.front != LiveFront::atOnce;
    if (app.kind == Kind::browser) {
        spec.knobs.onEscape = knobs.searchFieldsOnEscape;
        spec.knobs.escapesToLeave = knobs.escapesToLeave;
    }
    std::string name(app.name);
    auto window = windowSpec(name);
    bool electron = app.kind == Kind::vscode || app.kind == Kind::quill || app.kind == Kind::obsidian;
    spec.bundleURL = "file://" + escapedPath(bundleFolder(desktop, app.name, electron)) + "/";
    switch (app.kind) {
    case Kind::native:
        window.children.push_back(container("AXScrollArea", areaFrame, {nativeArea(documentText(argument))}));
        break;
    case Kind::notes: {
        // The list of notes with its search field, which has the focus until a note is made.
        auto search = Fixtures::textArea("", {{210, 125}, {160, 22}}, false);
        search.subrole = "AXSearchField";
        search.focused = true;
        window.children.push_back(search);
        window.children.push_back(container("AXTable", {{200, 150}, {180, 450}}, {}));
        break;
    }
    case Kind::xcode: {
        // The text ends in one added newline: a file "ab\n" stays "ab\n", and an empty one becomes
        // "\n". The caret goes just before that newline, at 2 and 0 in these examples.
        auto view = nativeArea(withoutFinalNewline(documentText(argument)) + "\n");
        view.text->keepsFinalNewline = true;
        view.text->select(static_cast<long long>(view.text->value.size()) - 1, 0);
        view.attributes["AXDescription"] = std::string("Source Editor");
        window.children.push_back(container("AXScrollArea", areaFrame, {std::move(view)}));
        break;
    }
    case Kind::vscode:
    case Kind::obsidian: {
        // One final newline is dropped before the text is split into lines at "\n", so "a\n" gives
        // the single line "a".
        auto text = withoutFinalNewline(documentText(argument));
        auto editor = Fixtures::webEditor(text, {"cm-content", "cm-lineWrapping"}, {false, "cm-line"}, u"\n");
        editor.frame = areaFrame;
        auto file = argument.value_or("");
        auto slash = file.rfind('/');
        editor.attributes["AXDescription"] = "The editor is not accessible at this time. " +
                                             (slash == std::string::npos ? file : file.substr(slash + 1));
        auto page = container("AXWebArea", pageFrame, {std::move(editor)});
        page.attributes["ChromeAXNodeId"] = std::string("1");
        window.children.push_back(std::move(page));
        break;
    }
    case Kind::quill: {
        auto area = nativeArea("");
        area.attributes["ChromeAXNodeId"] = std::string("37");
        auto page = container("AXWebArea", pageFrame, {std::move(area)});
        page.attributes["ChromeAXNodeId"] = std::string("1");
        window.children.push_back(std::move(page));
        break;
    }
    case Kind::mail: {
        // mailCompose launches the application by itself, so this case returns early; the window
        // built above is not used, and the launch steps after the switch do not apply.
        auto mail = Fixtures::mailCompose(desktop, "", spec.knobs);
        return {mail.pid, mail.body};
    }
    case Kind::browser: {
        auto page = container("AXWebArea", pageFrame, pageFields(pageHTML(argument)));
        if (app.bundle == "com.google.Chrome") page.attributes["ChromeAXNodeId"] = std::string("1");
        window.children.push_back(container("AXScrollArea", pageFrame, {std::move(page)}));
        window.children.push_back(browserToolbar());
        break;
    }
    }
    spec.windows.push_back(std::move(window));
    auto pid = desktop.launch(std::move(spec));
    Launch launched{pid, std::nullopt};
    // Returns before the search for a field, since the focused search field would otherwise be
    // taken for the place to type. The behaviour adds the real one on Command+N.
    if (app.kind == Kind::notes) {
        desktop.setBehaviour(pid, std::make_shared<NotesBehaviour>());
        return launched;
    }
    if (app.kind == Kind::browser) desktop.setBehaviour(pid, browserBehaviour());
    if (app.bundle == "com.apple.TextEdit") desktop.setBehaviour(pid, textEditBehaviour());
    if ((app.kind == Kind::vscode || app.kind == Kind::obsidian) && knobs.vimEmulation)
        desktop.setBehaviour(pid, makeVimEmulation());
    // The focused element wins. A page without an autofocus field has none, so the first element
    // holding text is taken instead; with neither, `field` stays empty.
    auto focused = desktop.focusedElement(pid);
    if (focused.id) {
        launched.field = focused;
    } else if (auto first = desktop.find(pid, [](const ElementSpec& s) { return s.text.has_value(); });
               first.id) {
        launched.field = first;
    }
    return launched;
}

// `remaining` counts this sheet too. With 3, closing the first opens one with 2, then one with 1,
// and closing the last returns the focus to `field`, unless its id is 0.
void addSheet(Desktop& desktop, int pid, Element field, int remaining, bool defaultButton) {
    auto window = desktop.findByRole(pid, "AXWindow");
    ElementSpec sheet;
    sheet.role = "AXSheet";
    sheet.frame = {{260, 150}, {420, 160}};
    for (auto* title : {"Cancel", "OK"}) {
        ElementSpec button;
        button.role = "AXButton";
        button.title = title;
        button.frame = {{title[0] == 'C' ? 300.0 : 560.0, 270}, {80, 24}};
        button.actions = {"AXPress"};
        sheet.children.push_back(std::move(button));
    }
    auto made = desktop.add(window, std::move(sheet));
    // The button is looked up by role and title throughout the application, so it must run after
    // the sheet is added. An earlier sheet is already destroyed by then and cannot supply its own
    // OK button.
    auto buttons =
        desktop.find(pid, [](const ElementSpec& s) { return s.role == "AXButton" && s.title == "OK"; });
    if (defaultButton) desktop.setAttribute(made, "AXDefaultButton", buttons);
    // OK gets the keyboard focus whether or not it is also announced as the default button.
    desktop.focus(buttons);
    // Either button closes the sheet; the next one comes up in its place.
    auto close = [&desktop, pid, field, made, remaining, defaultButton] {
        desktop.destroy(made);
        if (remaining > 1)
            addSheet(desktop, pid, field, remaining - 1, defaultButton);
        else if (field.id)
            desktop.focus(field);
    };
    // The handlers are attached to the finished nodes because the closure needs the sheet's
    // handle, which exists only after add.
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    if (auto* node = model.node(made.id))
        for (auto child : node->children)
            if (auto* button = model.node(child)) button->spec.actionHandlers["AXPress"] = close;
}

// Order matters here: the field is noted and marked first, then a sheet may take the focus from
// it, and the activation comes last.
void prepare(Desktop& desktop, const LiveApp& app, const Launch& launched, const LiveAppKnobs& knobs) {
    giveMenuBar(desktop, launched.pid);
    if (launched.field) {
        noteField(std::string(app.bundle), *launched.field);
        auto& model = desktop.model();
        std::unique_lock held(model.lock);
        if (auto* node = model.node(launched.field->id); node && node->spec.text) {
            node->spec.text->selectionUnreadable = knobs.unreadableSelection;
            // Set before the thread below starts, so its later reset cannot be overtaken by this
            // line.
            node->spec.text->unreadable = knobs.fieldAfter > Duration::zero();
        }
    }
    if (launched.field && knobs.fieldAfter > Duration::zero()) {
        // The thread holds the desktop by reference, so the desktop must outlive the delay. It
        // sleeps without the lock and looks the node up again, since the element may have gone in
        // the meantime.
        startThread("live.field", [&desktop, field = *launched.field, after = knobs.fieldAfter] {
            sleepFor(after);
            auto& model = desktop.model();
            std::unique_lock held(model.lock);
            if (auto* node = model.node(field.id); node && node->spec.text)
                node->spec.text->unreadable = false;
        });
    }
    if (knobs.sheets > 0)
        addSheet(desktop, launched.pid, launched.field.value_or(Element{}), knobs.sheets,
                 knobs.sheetDefaultButton);
    desktop.activate(launched.pid);
    if (knobs.front == LiveFront::late) {
        startThread("live.front", [&desktop, pid = launched.pid, after = knobs.frontAfter] {
            sleepFor(after);
            // The current knobs are read after the sleep and one of them is changed, so settings
            // made during the delay survive.
            auto appKnobs = desktop.knobs(pid);
            appKnobs.refusesActivation = false;
            desktop.setKnobs(pid, appKnobs);
        });
    }
}

std::optional<int> runningPid(Desktop& desktop, std::string_view bundle) {
    auto& model = desktop.model();
    std::unique_lock held(model.lock);
    // Dead processes can still be in the map, hence the test for `alive`; without it a terminated
    // application would count as running and open would not relaunch it.
    for (auto& [pid, app] : model.apps)
        if (app.alive && app.spec.bundleIdentifier == bundle) return pid;
    return std::nullopt;
}

ToolOutcome open(Desktop& desktop, const LiveAppKnobs& knobs, const ToolInvocation& call) {
    {
        // The call is recorded before it is judged, so failing and endless calls appear in the
        // list too. The block releases the model's lock before the waits and launches below.
        std::string line = "/usr/bin/open";
        for (auto& argument : call.arguments)
            line += " " + argument;
        auto& model = desktop.model();
        std::unique_lock held(model.lock);
        model.toolCalls.push_back(line);
    }
    if (knobs.openNeverEnds) {
        // Waits in steps of 100 milliseconds until the caller kills the tool, then reports 137,
        // the usual status of a process ended by signal 9.
        while (!call.killed())
            sleepFor(milliseconds(100));
        return {128 + 9, {}, {}};
    }
    const LiveApp* app = nullptr;
    std::optional<std::string> argument;
    auto& arguments = call.arguments;
    // Takes "-a", a name and an optional file or URL; further arguments are ignored.
    if (arguments.size() >= 2 && arguments[0] == "-a") {
        app = appNamed(arguments[1]);
        if (!app) return {1, {}, "Unable to find application named '" + arguments[1] + "'\n"};
        if (arguments.size() > 2) argument = arguments[2];
    } else if (arguments.size() == 1 && isURL(arguments[0])) {
        argument = arguments[0];
        if (arguments[0].starts_with("obsidian:")) {
            app = appWithBundle("md.obsidian");
            auto path = arguments[0].find("path=");
            argument =
                path == std::string::npos ? std::string() : percentDecoded(arguments[0].substr(path + 5));
        } else {
            app = appWithBundle(arguments[0].starts_with("mailto:") ? "com.apple.mail" : "com.apple.Safari");
        }
    } else {
        return {1, {}, "Usage: open [-a <application>] [<file or URL>]\n"};
    }
    // `app` is set by now: every branch above either found an entry or returned. Names in
    // notInstalled fail just like unknown ones.
    if (std::find(knobs.notInstalled.begin(), knobs.notInstalled.end(), app->name) !=
        knobs.notInstalled.end())
        return {1, {}, "Unable to find application named '" + std::string(app->name) + "'\n"};
    // URLs are exempt from the check, as they name no file on the disk.
    if (argument && !isURL(*argument) && !Files::exists(*argument))
        return {1, {}, "The file " + *argument + " does not exist.\n"};
    // An application already running is brought forward and the argument is dropped: no second
    // window opens and no document is loaded. The launch latency is therefore paid at the first
    // start alone.
    if (auto running = runningPid(desktop, app->bundle)) {
        desktop.activate(*running);
        return {0, {}, {}};
    }
    sleepFor(knobs.launchLatency);
    auto launched = launchApp(desktop, *app, argument, knobs);
    prepare(desktop, *app, launched, knobs);
    return {0, {}, {}};
}

} // namespace

void installLiveApps(Desktop& desktop, LiveAppKnobs knobs) {
    // Finder is launched right here and not through the open command, so it already runs when the
    // first call arrives.
    if (knobs.finder) {
        auto finderKnobs = knobs.application;
        finderKnobs.onEscape = knobs.searchFieldsOnEscape;
        finderKnobs.escapesToLeave = knobs.escapesToLeave;
        auto pid = desktop.launch(finderSpec(finderKnobs));
        desktop.setBehaviour(pid, finderBehaviour());
    }
    installLiveSystem(desktop, knobs.system);
    // The handler keeps its own copy of the knobs, so later changes by the caller have no effect,
    // but it refers to the desktop, which must outlive it.
    desktop.registerTool("/usr/bin/open", [&desktop, knobs](const ToolInvocation& call) {
        return open(desktop, knobs, call);
    });
}

std::optional<Element> liveField(Desktop& desktop, const std::string& bundleIdentifier) {
    if (!runningPid(desktop, bundleIdentifier)) return std::nullopt;
    auto& state = liveState();
    {
        // The inner block frees this lock before the desktop is searched below, so the state's
        // lock is not held during calls into the desktop.
        std::lock_guard held(state.lock);
        if (auto found = state.fields.find(bundleIdentifier); found != state.fields.end())
            return found->second;
    }
    // Notes: the note Command+N made.
    auto pid = *runningPid(desktop, bundleIdentifier);
    auto field = desktop.find(pid, [](const ElementSpec& s) { return s.text.has_value(); });
    return field.id ? std::optional(field) : std::nullopt;
}

std::optional<int> livePid(Desktop& desktop, const std::string& bundleIdentifier) {
    return runningPid(desktop, bundleIdentifier);
}

} // namespace Platform::Sim
