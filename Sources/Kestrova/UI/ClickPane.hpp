#pragma once
// The Click pane's rules: the sample labels its preview shows for the label characters, and the
// name of a label theme as its link row shows it.

#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::UI {

struct ClickPane {
    // Upper-cased, the letters and numbers of `alphabet` each once (grapheme clusters, as Click
    // mode walks them): none gives none, one gives that one alone, more give the first followed
    // by each of the next seven.
    static std::vector<std::string> previewLabels(std::string_view alphabet);
    // "Original", "Dark", "Light" or "Custom"; anything else is "Original".
    static std::string themeTitle(std::string_view theme);
};

} // namespace Kestrova::UI
