// The applications the live lab knows, the documents and pages it opens them with, and the
// system's open command that opens them.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Files.hpp"
#include "Platform/Process.hpp"
#include "Platform/Utf.hpp"

#include <array>

namespace Kestrova {

namespace Files = Platform::Files;

namespace {

constexpr std::uint64_t commandFlag = 0x100000;
constexpr std::uint16_t nKeyCode = 45; // where the layout has no "n"

// The characters a URL query keeps as they are; `also` names those of them to escape all the same.
std::string percentEncoded(std::string_view text, std::string_view also = {}) {
    static constexpr std::string_view kept = "!$&'()*+,-./:;=?@_~";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned because a negative char shifted right would index outside the
    // hex table. Each byte of a multi-byte character is escaped by itself, so "é" becomes
    // "%C3%A9".
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     (kept.find(static_cast<char>(c)) != std::string_view::npos &&
                      also.find(static_cast<char>(c)) == std::string_view::npos);
        if (plain)
            out.push_back(static_cast<char>(c));
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

// Returns -1 for anything that is not a hex digit, which the decoder treats as a malformed escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUtf8(const std::string& bytes) {
    // Malformed input comes back as U+FFFD, so only valid text survives the round trip.
    return Platform::toUtf8(Platform::toUtf16(bytes)) == bytes;
}

// Absent when an escape is malformed or the bytes are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end is malformed, while "a%41" has its
        // last digit at index 3 of 4 and passes.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    // Checked on the whole result, since one character may be spread over several escapes.
    if (!isUtf8(out)) return std::nullopt;
    return out;
}

// A document the open action passes by path, made with "hello" when it is missing (the system's
// open command refuses a path that does not exist). An existing one keeps what it holds.
std::string document(const std::string& name, std::string_view firstText = "hello") {
    auto path = Files::join(LiveLab::liveFolder(), name);
    if (!Files::exists(path)) Files::writeAtomically(path, firstText);
    return path;
}

LiveLab::Target row(std::string name, std::string bundle, std::vector<std::string> openArguments) {
    LiveLab::Target target;
    target.name = std::move(name);
    target.bundleID = std::move(bundle);
    // The closure owns its arguments, because the target is copied into the table and opened long
    // after this call has returned.
    target.open = [arguments = std::move(openArguments)] { LiveLab::shellOpen(arguments); };
    return target;
}

// Opens a document made when the application is opened, not when the table is read.
LiveLab::Target documentRow(std::string name, std::string bundle, std::string fileName,
                            std::string firstText = "hello") {
    // The name is copied, not moved, as the closure below needs it too. The empty argument list is
    // only a placeholder for the open action set next.
    auto target = row(name, std::move(bundle), {});
    target.open = [name, fileName = std::move(fileName), firstText = std::move(firstText)] {
        LiveLab::shellOpen({"-a", name, document(fileName, firstText)});
    };
    return target;
}

LiveLab::Target webRow(std::string name, std::string bundle, std::string page, int nth,
                       std::string role = "AXTextArea") {
    // The name is used twice within one call, and the order in which arguments are evaluated is
    // not fixed, so moving it could leave the other use empty.
    auto target = row(name, std::move(bundle), {"-a", name, std::move(page)});
    target.nth = nth;
    target.role = std::move(role);
    // Follows from the role, so an "AXTextField" row is single-line, and the traces then cut each
    // scenario's text at its first line feed.
    target.multiline = target.role == "AXTextArea";
    return target;
}

void openObsidianVault() {
    auto vault = Files::join(LiveLab::liveFolder(), "obsidian-vault");
    Files::createDirectories(vault);
    auto note = Files::join(vault, "Live.md");
    if (!Files::exists(note)) Files::writeAtomically(note, "hello\n");
    // The path is the value of a query parameter, where "&" would end it and "+" may be read as a
    // space, so these are escaped as well: "/a b&c" becomes "/a%20b%26c". Slashes stay.
    LiveLab::shellOpen({"obsidian://open?path=" + percentEncoded(note, "&=+")});
}

// A new note: Notes opens on its list, with no field until one is made.
void newNote(int) {
    Platform::sleepFor(Platform::seconds(1.5));
    // A key code names a physical key, and which one types "n" depends on the keyboard layout, so
    // the layout is asked first.
    auto key = Layout::reverse("n");
    auto code = key ? key->keyCode : nKeyCode;
    Log::write("live: posting Cmd+N keycode " + std::to_string(code));
    KeyPoster::post(code, commandFlag);
}

// Adjacent literals merge, so these are six entries, one per line of the page. Rows pick a field
// by role and nth, so adding or moving fields can change which one a target reaches.
constexpr std::array<std::string_view, 6> fieldsPage = {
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

} // namespace

// A complete data URL. Web rows pass it on as it is, while localPage keeps only what follows the
// first comma; the page has no percent sign, so decoding leaves it unchanged.
const std::string LiveLab::plainPage =
    "data:text/html;charset=utf-8,<html><body style='margin:0'><textarea id=t autofocus rows=14 cols=70 "
    "style='font:14px monospace'></textarea></body></html>";

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::string& LiveLab::webFields() {
    static const std::string url = [] {
        std::string page;
        for (auto line : fieldsPage)
            page += (page.empty() ? "" : "\n") + std::string(line);
        // Escapes the line feeds as "%0A" and the "#" of the colours as "%23"; a bare "#" would
        // start the URL's fragment and cut the page short.
        auto encoded = percentEncoded(page);
        std::string escaped;
        for (char c : encoded)
            escaped += c == '#' ? std::string("%23") : std::string(1, c);
        return "data:text/html;charset=utf-8," + escaped;
    }();
    return url;
}

// Creates the folder on each call, so callers can write into it straight away.
std::string LiveLab::liveFolder() {
    auto folder = Files::join(SupportFolder::path(), "live");
    Files::createDirectories(folder);
    return folder;
}

// Turns a data URL into a file and returns its path. Unlike document, it rewrites the file every
// time, so the page opened matches the one in the code.
std::string LiveLab::localPage(std::string_view content, const std::string& name) {
    auto folder = liveFolder();
    std::string_view page;
    // Only the first comma ends the URL's header; later ones belong to the page. Text without a
    // comma is taken whole.
    if (auto comma = content.find(','); comma == std::string_view::npos)
        page = content;
    else if (comma + 1 < content.size())
        page = content.substr(comma + 1);
    else
        page = content.substr(0, comma);
    auto decoded = percentDecoded(page);
    auto path = Files::join(folder, name);
    // Text that does not decode is saved as it stands, for example a page with a bare "100%;" in a
    // style.
    Files::writeAtomically(path, decoded ? *decoded : std::string(page));
    return path;
}

// Arguments stay separate list entries, so callers pass "Visual Studio Code" without quotes.
// Nothing is returned: a failed open shows up later, when no text input is found.
void LiveLab::shellOpen(const std::vector<std::string>& arguments) {
    auto process = Platform::Process::launch({"/usr/bin/open", arguments});
    if (!process) return;
    if (process->waitFor(openWait)) return;
    // A stuck open would hold the lab's one worker, and with it every later request.
    process->stop(Platform::seconds(2));
    // The limit is spelled out in the message and not taken from openWait, so the two must be
    // changed together.
    Log::write("live: /usr/bin/open did not end within 30 s: stopped");
}

// Builds a new table on each call, and also makes the live folder and the first document. The keys
// are the words a request line uses to name its target.
std::map<std::string, LiveLab::Target> LiveLab::targets() {
    auto folder = liveFolder();
    auto firstDocument = Files::join(folder, "kestrova-live.txt");
    // Needed here because the TextEdit row fixes its path now, whereas document rows make their
    // file on opening. Existing text is kept.
    if (!Files::exists(firstDocument)) Files::writeAtomically(firstDocument, "hello");

    std::map<std::string, Target> table;
    table["textedit"] = row("TextEdit", "com.apple.TextEdit", {"-a", "TextEdit", firstDocument});
    auto notes = row("Notes", "com.apple.Notes", {"-a", "Notes"});
    notes.afterLaunch = newNote;
    table["notes"] = notes;
    table["safari"] = webRow("Safari", "com.apple.Safari", plainPage, 0);
    table["chrome"] = webRow("Google Chrome", "com.google.Chrome", plainPage, 0);
    table["safari-ce"] = webRow("Safari", "com.apple.Safari", webFields(), 1);
    // Copies the finished row, so it must come after it: on a std::map, reading a missing key
    // would insert an empty target.
    table["safari-pm"] = table["safari-ce"];
    table["safari-input"] = webRow("Safari", "com.apple.Safari", webFields(), 0, "AXTextField");
    table["chrome-ce"] = webRow("Google Chrome", "com.google.Chrome", webFields(), 1);
    table["chrome-pm"] = table["chrome-ce"];
    table["chrome-input"] = webRow("Google Chrome", "com.google.Chrome", webFields(), 0, "AXTextField");
    table["xcode"] = documentRow("Xcode", "com.apple.dt.Xcode", "KestrovaLive.c", "// live\n");
    table["stickies"] = row("Stickies", "com.apple.Stickies", {"-a", "Stickies"});
    auto vscode = documentRow("Visual Studio Code", "com.microsoft.VSCode", "kestrova-live-vscode.txt");
    vscode.match = "kestrova-live-vscode.txt";
    table["vscode"] = vscode;
    table["coteditor"] = documentRow("CotEditor", "com.coteditor.CotEditor", "kestrova-live-coteditor.txt");
    table["markedit"] = documentRow("MarkEdit", "app.cyan.markedit", "kestrova-live-markedit.txt");
    auto firefox = row("Firefox", "org.mozilla.firefox", {});
    // The page is written on each open, and the two Firefox rows use different file names so that
    // neither overwrites the other's page.
    firefox.open = [] { shellOpen({"-a", "Firefox", localPage(plainPage, "page.html")}); };
    table["firefox"] = firefox;
    // Copied after the row is complete, so name and bundle are shared and only the page and the
    // field index differ.
    auto firefoxFields = firefox;
    firefoxFields.open = [] { shellOpen({"-a", "Firefox", localPage(webFields(), "fields.html")}); };
    firefoxFields.nth = 1;
    table["firefox-ce"] = firefoxFields;
    auto obsidian = row("Obsidian", "md.obsidian", {});
    obsidian.open = openObsidianVault;
    obsidian.match = "cm-content";
    table["obsidian"] = obsidian;
    auto mail = row("Mail", "com.apple.mail", {"mailto:?subject=Kestrova%20live%20test"});
    // For a field with this role the step traces first click near the top of its frame, since a
    // web area takes keys only after that.
    mail.role = "AXWebArea";
    table["mail"] = mail;
    // This key equals experimentDefaultKey, the target of an "exp" line that names none, so
    // renaming it means changing both.
    table["quill"] = row("Quill Notes", "com.example.QuillNotes", {"-a", "Quill Notes"});
    return table;
}

} // namespace Kestrova
