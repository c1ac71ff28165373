/*
 * Keeps two stacks of panes, each with its latest entry at the end. Each move finishes changing
 * the stacks and the current pane before it notifies, so an observer reads the completed move.
 */
#include "Kestrova/Settings/SettingsNav.hpp"

namespace Kestrova {

void SettingsNav::go(Pane pane) {
    if (pane == current) return;
    back.push_back(current);
    forward.clear();
    current = pane;
    observers_.notify();
}

void SettingsNav::goBack() {
    if (back.empty()) return;
    forward.push_back(current);
    current = back.back();
    back.pop_back();
    observers_.notify();
}

void SettingsNav::goForward() {
    if (forward.empty()) return;
    back.push_back(current);
    current = forward.back();
    forward.pop_back();
    observers_.notify();
}

std::shared_ptr<void> SettingsNav::observe(std::function<void()> changed) {
    return observers_.add(std::move(changed));
}

} // namespace Kestrova
