#pragma once
// What Finder, the browsers and TextEdit of the live lab's desktop do beyond their text views.
// Internal to the desktop (LiveApps.cpp installs them).
//
// Finder: Command+N opens a window (a toolbar and a file list, which takes the focus), Command+F
// the search field in the front window's toolbar (a window of its own when none is open),
// Command+W closes the front window. Its search field gives up the focus to the file list as the
// application's `onEscape` knob says.
// Browsers: Command+L puts the focus in the address bar with its text selected; Esc there as the
// knob says, to the page. (A click on an empty part of a page focuses the page: the desktop's own.)
// TextEdit: Command+F opens a find bar over the text with its search field focused, Command+S a
// Save sheet whose name field has the focus with the name selected; Esc closes either (the sheet
// as its Cancel button does, which the sheet also has, with Save) and gives the focus back to the
// text. A right-click on the text opens a context menu at the pointer and the text keeps the
// focus; any other press closes the menu. Clicks on the title bar leave the focus where it is.
// Command+H hides any application (the desktop's own).

#include "Platform/Sim/Desktop.hpp"

#include <memory>

namespace Platform::Sim {

std::shared_ptr<Behaviour> finderBehaviour();
std::shared_ptr<Behaviour> browserBehaviour();
std::shared_ptr<Behaviour> textEditBehaviour();

// Finder as the system runs it from the start: no window open.
ApplicationSpec finderSpec(ApplicationKnobs knobs);

// The parts of a browser window the address bar lives in: a toolbar row above the page.
ElementSpec browserToolbar();

} // namespace Platform::Sim
