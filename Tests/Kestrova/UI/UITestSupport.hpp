#pragma once
// What the drawing scenarios share: the Qt layer installed in the scenario's world, the log's
// lines, and PNG files saved where $KS_RENDER_DIR points.

#include "IndicatorScenario.hpp"
#include "LogLines.hpp"

#include "Kestrova/Support/Log.hpp"
#include "Kestrova/UI/QtToolkit.hpp"
#include "Kestrova/UI/Render.hpp"
#include "Platform/Files.hpp"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Kestrova::Testing {

inline size_t loggedStartingWith(const std::string& prefix) {
    auto lines = logLines();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
}

// Saves the image for a person to look at, when the run asks for it.
inline void keep(const QImage& image, const std::string& name) {
    const char* folder = std::getenv("KS_RENDER_DIR");
    if (!folder || !*folder) return;
    UI::Render::save(image, std::string(folder) + "/" + name + ".png");
}

struct DrawingScenario : IndicatorScenario {
    DrawingScenario() {
        Platform::Files::remove(Log::url());
        EXPECT_TRUE(UI::install());
    }
};

} // namespace Kestrova::Testing
