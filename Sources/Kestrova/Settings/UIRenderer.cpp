/*
 * Draws the chosen pages one after another into PNG files named after each page's raw value. The
 * pages of one call share a navigation object made for that call, so no window's own history is
 * involved.
 */
#include "Kestrova/Settings/UIRenderer.hpp"

#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"
#include "Platform/Files.hpp"

#include <memory>

namespace Kestrova {

namespace {
// The pages this build draws, in the order of the panes.
constexpr Pane kPages[] = {Pane::general, Pane::vim,      Pane::moves,      Pane::click, Pane::scroll,
                           Pane::safari,  Pane::keyboard, Pane::appearance, Pane::apps,  Pane::about};
} // namespace

void UIRenderer::render(const std::string& folder, const std::set<std::string>& only) {
    Platform::Files::createDirectories(folder);
    auto navigation = std::make_shared<SettingsNav>();
    for (auto pane : kPages) {
        auto name = std::string(rawValue(pane));
        // An empty set means no filter, so the pages in kPages are all drawn.
        if (!only.empty() && !only.contains(name)) continue;
        Toolkit::current().renderSettingsPage(pane, navigation, {kPageWidth, kPageHeight},
                                              Platform::Files::join(folder, name + ".png"));
    }
}

} // namespace Kestrova
