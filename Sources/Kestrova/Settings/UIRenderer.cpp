#include "Kestrova/Settings/UIRenderer.hpp"

#include "Kestrova/Indicator/IndicatorRouter.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"
#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Platform/Files.hpp"

#include <memory>

namespace Kestrova {

void UIRenderer::render(const std::string& folder, const std::set<std::string>& only) {
    Platform::Files::createDirectories(folder);
    auto wanted = [&](const std::string& name) { return only.empty() || only.contains(name); };
    auto file = [&](const std::string& name) { return Platform::Files::join(folder, name + ".png"); };
    auto& toolkit = Toolkit::current();
    // One navigation for every page, as one window's pages share theirs.
    auto navigation = std::make_shared<SettingsNav>();
    for (auto pane : allPanes()) {
        auto name = std::string(rawValue(pane));
        if (!wanted(name)) continue;
        Size size{kPageWidth, pane == Pane::debug ? kDebugPageHeight : kPageHeight};
        toolkit.renderSettingsPage(pane, navigation, size, file(name));
    }
    if (wanted("window")) toolkit.renderSettingsWindow({kWindowWidth, kWindowHeight}, file("window"));
    if (!wanted("indicator")) return;
    for (auto placement : {IndicatorPlacement::Auto, IndicatorPlacement::Notch, IndicatorPlacement::MenuBar})
        toolkit.renderIndicatorPreviews(placement, kIndicatorWidth,
                                        file("indicator-" + std::string(rawValue(placement))));
}

} // namespace Kestrova
