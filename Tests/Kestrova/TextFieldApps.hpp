#pragma once
// Small applications for the text-field tests: one window around one focused text area.

#include "Platform/Sim/Fixtures.hpp"

#include <optional>
#include <string>

namespace TextFieldApps {

// Launches and activates it; answers the text area.
inline Platform::Element launchEditor(Platform::Sim::Desktop& desktop, std::optional<std::string> bundle,
                                      const std::string& text, long long caret = -1) {
    Platform::Sim::ApplicationSpec spec;
    spec.bundleIdentifier = std::move(bundle);
    spec.name = spec.bundleIdentifier.value_or("Anonymous");
    Platform::Sim::ElementSpec window;
    window.role = "AXWindow";
    window.frame = {{0, 0}, {400, 300}};
    auto area = Platform::Sim::Fixtures::textArea(text, {{0, 0}, {300, 200}});
    if (caret >= 0) area.text->select(caret, 0);
    area.focused = true;
    window.children.push_back(std::move(area));
    spec.windows.push_back(std::move(window));
    auto pid = desktop.launch(std::move(spec));
    desktop.activate(pid);
    return desktop.findByRole(pid, "AXTextArea");
}

} // namespace TextFieldApps
