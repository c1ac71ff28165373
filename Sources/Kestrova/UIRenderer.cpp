#include "Kestrova/UIRenderer.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void UIRenderer::render(const std::string& folder, const std::set<std::string>& only) {
    std::string call = "UIRenderer.render " + folder;
    for (auto& name : only)
        call += " " + name;
    StandIns::record(std::move(call));
}

} // namespace Kestrova
