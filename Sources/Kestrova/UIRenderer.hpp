#pragma once
// Stand-in: the offscreen renderer of settings pages and indicator previews.
// It records its calls (StandIns.hpp) until the real component is built.

#include <set>
#include <string>

namespace Kestrova {

struct UIRenderer {
    // Renders into `folder`; a non-empty `only` limits what is rendered. Returns when done.
    static void render(const std::string& folder, const std::set<std::string>& only);
};

} // namespace Kestrova
