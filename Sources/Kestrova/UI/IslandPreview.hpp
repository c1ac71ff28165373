#pragma once
// Stand-in: the still frames of the Appearance pane's indicator preview, as far as the offscreen
// renderer draws them (the mode cycle, the scenes of a placement, one frame at rest), until the
// animated preview itself is built.

#include "Kestrova/Indicator/IndicatorRouter.hpp"

#include <QImage>

#include <string_view>
#include <vector>

namespace Kestrova::UI {

class IslandPreview {
  public:
    static constexpr double kHeight = 130;

    struct Fields {
        bool visible = true;
        bool compact = false;
        double scale = 1;
        bool showKeys = true;
        IndicatorPlacement placement = IndicatorPlacement::Auto;
        bool operator==(const Fields&) const = default;
    };
    enum class Scene { notchDisplay, plainDisplay };
    struct Sample {
        std::string_view mode, keys;
    };
    // The cycle of modes with their pending keys.
    static const std::vector<Sample>& modes();
    // The scenes a placement shows, in order.
    static std::vector<Scene> scenes(IndicatorPlacement placement);
    // One frame at rest, `width` wide and 130 high, at 2×.
    static QImage still(const Fields& fields, Scene scene, std::string_view mode, std::string_view keys,
                        double width);
};

} // namespace Kestrova::UI
