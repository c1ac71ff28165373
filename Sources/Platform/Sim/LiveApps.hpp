#pragma once
// The applications the live lab opens, behind a simulated "/usr/bin/open" (each run still goes
// to the desktop's record of tool calls).
//
// "-a <name> [path or URL]" and a bare URL launch the application with the lab's bundle
// identifier, or bring it forward when it runs: TextEdit, Stickies, CotEditor and MarkEdit show
// the document's text (read bounded) in a text area; Notes opens on its list and has a field only
// once Command+N made a note; Xcode shows the document as a source view ending in its own line
// break; Visual Studio Code a code editor of "cm-content" whose description names the file;
// Quill Notes an Electron page with a plain text area; Obsidian, from "obsidian://open?path=", its
// "cm-content" editor over the note; Mail, from "mailto:", a compose window. Safari, Google
// Chrome and Firefox show a page: a data URL's HTML or an ".html" file's, with the fields it
// declares in order (a textarea, a contenteditable editor with paragraph blocks when it holds
// "<p>", text, search and password inputs; "autofocus" focuses). A path that does not exist
// ends the command with status 1 and the tool's message, as does an unknown application. Each
// has the menu bar of LiveSystem.hpp, which also stands around them.
//
// Finder runs from the start, with no window. What Finder, the browsers' address bars and
// TextEdit's find bar and Save sheet do with their keys and clicks: LiveBehaviours.hpp.

#include "Platform/Sim/Desktop.hpp"
#include "Platform/Sim/LiveSystem.hpp"

namespace Platform::Sim {

enum class LiveFront { atOnce, late, never };

struct LiveAppKnobs {
    Duration launchLatency = milliseconds(600); // from the open command to the running application
    LiveFront front = LiveFront::atOnce;        // whether an activation brings it forward
    std::vector<std::string> notInstalled;      // applications "/usr/bin/open" cannot find, by name
    Duration frontAfter = seconds(6);           // LiveFront::late: refused until then
    int sheets = 0;                             // sheets in front of the field at launch, one after another
    bool sheetDefaultButton = true;             // each names its "AXDefaultButton"
    Duration fieldAfter = Duration::zero();     // the field answers no text until this long after launch
    bool unreadableSelection = false;           // the fields answer no "AXSelectedTextRange"
    bool openNeverEnds = false;                 // the open command hangs until it is killed
    bool finder = true;                         // Finder runs
    // Esc in Finder's search field and in the browsers' address bars (their `onEscape` knob).
    EscapeKey searchFieldsOnEscape = EscapeKey::LeavesField;
    int escapesToLeave = 1;
    bool vimEmulation = false;                  // VS Code and Obsidian take keys with a Vim of their own
    ApplicationKnobs application;
    LiveSystemKnobs system; // the menu bar, the Dock and the status items around them
};

void installLiveApps(Desktop& desktop, LiveAppKnobs knobs = {});

// The field the lab types into in the application with this bundle identifier (its focused text
// element once it runs); absent while it does not run.
std::optional<Element> liveField(Desktop& desktop, const std::string& bundleIdentifier);
std::optional<int> livePid(Desktop& desktop, const std::string& bundleIdentifier);

} // namespace Platform::Sim
