#pragma once
// The look of a Click-mode label, resolved from the theme and the custom colour settings.

#include "Kestrova/Support/Prefs.hpp"

#include <string>
#include <string_view>

namespace Kestrova {

struct LabelStyle {
    std::string text;
    std::string background;
    std::string border;
    double borderAlpha = 0;
    long long radius = 0;
    double opacity = 0;
    bool operator==(const LabelStyle&) const = default;

    static LabelStyle resolve(std::string_view theme, const Prefs& prefs);
};

} // namespace Kestrova
