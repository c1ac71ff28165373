/*
 * Records a capture request as one line of text; panes a and b give "UICapture.run a b".
 */
#include "Kestrova/SelfTest/UICapture.hpp"

#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

void UICapture::run(const std::vector<std::string>& panes) {
    std::string call = "UICapture.run";
    for (auto& pane : panes)
        call += " " + pane;
    StandIns::record(std::move(call));
}

} // namespace Kestrova
