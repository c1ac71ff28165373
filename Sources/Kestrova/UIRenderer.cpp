/*
 * Draws the listed settings pages into PNG files named after their panes, passing each to the
 * current toolkit with one navigation object shared by the whole run.
 */
#include "Kestrova/UIRenderer.hpp"

#include "Kestrova/Pane.hpp"
#include "Kestrova/SettingsNav.hpp"
#include "Kestrova/Toolkit.hpp"
#include "Platform/Files.hpp"

#include <memory>

namespace Kestrova {

namespace {
// The pages this build draws, in the order of the panes.
constexpr Pane kPages[] = {Pane::general, Pane::vim, Pane::moves, Pane::keyboard, Pane::apps};
} // namespace

void UIRenderer::render(const std::string& folder, const std::set<std::string>& only) {
    Platform::Files::createDirectories(folder);
    auto navigation = std::make_shared<SettingsNav>();
    for (auto pane : kPages) {
        auto name = std::string(rawValue(pane));
        // An empty set lets every page through; a name that matches no page is ignored.
        if (!only.empty() && !only.contains(name)) continue;
        Toolkit::current().renderSettingsPage(pane, navigation, {kPageWidth, kPageHeight},
                                              Platform::Files::join(folder, name + ".png"));
    }
}

} // namespace Kestrova
