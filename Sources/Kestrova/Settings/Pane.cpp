#include "Kestrova/Settings/Pane.hpp"

#include <array>
#include <utility>

namespace Kestrova {

namespace {

constexpr std::array<std::pair<Pane, std::string_view>, 11> kPanes{{
    {Pane::general, "general"},
    {Pane::vim, "vim"},
    {Pane::moves, "moves"},
    {Pane::click, "click"},
    {Pane::scroll, "scroll"},
    {Pane::safari, "safari"},
    {Pane::keyboard, "keyboard"},
    {Pane::appearance, "appearance"},
    {Pane::apps, "apps"},
    {Pane::about, "about"},
    {Pane::debug, "debug"},
}};

} // namespace

std::optional<Pane> paneFromRawValue(std::string_view text) {
    for (auto& [pane, name] : kPanes)
        if (name == text) return pane;
    return std::nullopt;
}

std::string_view rawValue(Pane pane) {
    for (auto& [candidate, name] : kPanes)
        if (candidate == pane) return name;
    return {};
}

} // namespace Kestrova
