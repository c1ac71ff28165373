#pragma once
// A desktop for the mode indicator's scenarios: a plain display with a 25-point menu bar and,
// to its right, a built-in display with a notch, and applications with one window placed where
// a scenario needs it. Placement settings are put back as the scenario ends.

#include "ShellWiring.hpp"
#include "Kestrova/Indicator/MenuBarIcon.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

namespace Kestrova::Testing {

using Platform::Rect;

// Top-left coordinates, as the platform gives them: the plain display is first (menu bar).
inline const Platform::Screen kPlainScreen{{{0, 0}, {1440, 900}}, {{0, 25}, {1440, 875}}, 0, "Studio Display"};
inline const Platform::Screen kNotchScreen{{{1440, 0}, {1512, 982}},
                                           {{1440, 38}, {1512, 944}},
                                           38,
                                           "Built-in Retina Display",
                                           Rect{{1440, 0}, {656, 38}},
                                           Rect{{2296, 0}, {656, 38}}};
inline const Rect kOnPlain{{200, 200}, {600, 400}};
inline const Rect kOnNotch{{1700, 200}, {600, 400}};

struct IndicatorScenario : ::testing::Test {
    Platform::Sim::Simulation sim;
    ShellWiring wiring; // after the world it plugs into

    IndicatorScenario() {
        sim.desktop.setScreens({kPlainScreen, kNotchScreen});
        StatusMenu::shared().install();
    }

    // Launches an application with one window there and brings it to the front.
    int openWindow(Rect frame, bool fullScreen = false, const std::string& name = "Editor") {
        Platform::Sim::ElementSpec window;
        window.role = "AXWindow";
        window.frame = frame;
        if (fullScreen) window.attributes["AXFullScreen"] = true;
        Platform::Sim::ApplicationSpec app;
        app.bundleIdentifier = "com.example." + name;
        app.name = name;
        app.windows.push_back(std::move(window));
        int pid = sim.desktop.launch(std::move(app));
        sim.desktop.activate(pid);
        return pid;
    }
    // The status item as the menu-bar icon rule leaves it: asked to be hidden, or shown again.
    static void hideStatusItem() { StatusMenu::shared().requestedVisible = false; }
    static void showStatusItem() {
        StatusMenu::shared().requestedVisible = true;
        StatusMenu::shared().show();
    }
    // What the status item's button shows: the glyph (by its description) and the title beside it.
    struct Shown {
        std::string glyph, title;
        bool operator==(const Shown&) const = default;
    };
    static Shown shown(const std::optional<std::string>& mode, const std::string& title) {
        return {MenuBarIcon::image(StatusMenu::kGlyphHeight, mode).accessibilityDescription, title};
    }
    static Shown statusItemShows() {
        auto item = StatusMenu::shared().item();
        if (!item) return {};
        auto image = item->image();
        auto* glyph = std::any_cast<MenuBarIcon::Image>(&image);
        return {glyph ? glyph->accessibilityDescription : "", item->title().text};
    }
    void place(const std::string& placement) { Prefs::shared().set(Settings::indicatorPlacement, placement); }
    long long displayId(size_t index) { return Platform::workspace().screens().at(index).displayId; }
};

} // namespace Kestrova::Testing
