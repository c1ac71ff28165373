#pragma once
// The system's part of the live lab's desktop: the menu bar with the Apple menu, the Dock, the
// status items of menu-bar applications, Control Centre and the system UI server.
//
// - Menu bar: `giveMenuBar` hangs an "AXMenuBar" over the top of the display off a running
//   application, the Apple menu first (its title "Apple", under the point (18, 11)), then the
//   application's own menus. Its items open their menus by "AXPress" or a left click: the menu is
//   a window of its own at the menu level, the bar item "AXSelected" while it is open; Down and Up
//   move in it, Return and Esc close it.
// - The Dock ("com.apple.dock", never in front): an "AXList" window at layer 20 along the bottom
//   of the display, its "AXDockItem"s Finder first. A click or "AXPress" on an item brings the
//   running application of that name forward; "AXShowMenu" opens the item's menu, a Dock window
//   at the menu level, which has the keyboard while it is open.
// - Status items: applications that are never in front, each with one item in its
//   "AXExtrasMenuBar" near the right end of the bar; "AXPress" opens its menu, which has the
//   keyboard while it is open. One is titled "Tailscale".
// - Control Centre ("com.apple.controlcenter") answers its items as an "AXMenuBar" and as its
//   "AXExtrasMenuBar"; the system UI server ("com.apple.systemuiserver") answers its
//   "AXMenuBar" with an error.

#include "Platform/Sim/Desktop.hpp"

#include <string>
#include <vector>

namespace Platform::Sim {

struct LiveSystemKnobs {
    bool dock = true;
    std::vector<std::string> dockItems = {"Finder", "TextEdit", "Safari", "Google Chrome", "Trash"};
    std::vector<std::string> appleMenu = {
        "About This Mac", "System Settings…", "App Store…", "Recent Items", "Force Quit…",
        "Sleep",          "Restart…",         "Shut Down…", "Lock Screen",  "Log Out…"};
    bool statusItems = true;
    std::vector<std::string> tailscaleMenu = {"Connected",       "This Device",   "Network Devices",
                                              "Exit Nodes",      "Disconnect",    "Settings…",
                                              "About Tailscale", "Quit Tailscale"};
    bool controlCentre = true;
    bool systemUIServer = true;
};

// The bar of the application's name; nothing when it has one. The knobs of the last
// `installLiveSystem` of this world choose the Apple menu's items.
void giveMenuBar(Desktop& desktop, int pid);

// Launches what does not run yet, and gives the ordinary applications that run a menu bar; the
// applications of the Dock need not run.
void installLiveSystem(Desktop& desktop, const LiveSystemKnobs& knobs = {});

} // namespace Platform::Sim
