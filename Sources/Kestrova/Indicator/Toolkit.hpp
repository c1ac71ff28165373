#pragma once
// The seam between the product's core and the toolkit that draws its windows: text measurement
// and the surfaces that paint the program's panels. The core never names the toolkit; the user
// interface library implements this and the program installs it at start. Without one (a
// scenario that draws nothing) texts are measured by an estimate and panels paint nothing.

#include "Kestrova/Indicator/Display.hpp"
#include "Platform/Time.hpp"
#include "Platform/Window.hpp"
#include "Kestrova/Indicator/OverlayItem.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

class IslandModel;
class FeedbackModel;
class SettingsNav;
enum class Pane;

enum class FontWeight { Regular, Medium, Semibold, Bold, Heavy };
enum class FontDesign { Default, Monospaced, Rounded };
struct Font {
    double size = 13;
    FontWeight weight = FontWeight::Regular;
    FontDesign design = FontDesign::Default;
};

// What paints one of the program's panels.
class PanelSurface {
  public:
    virtual ~PanelSurface() = default;
    virtual void setFrame(Rect frame) = 0; // window coordinates
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

// An opacity moving evenly from `from` to `to` over `length` from `start`, sampled from the
// platform's clock, so a fade runs in virtual time under a simulation.
struct Fade {
    double from = 1, to = 1;
    Platform::Clock::time_point start{};
    Platform::Duration length{};
    double value(Platform::Clock::time_point now) const;
};

// What paints the Esc tip's panel: the key caps it shows and its opacity.
class EscTipSurface : public PanelSurface {
  public:
    // Shows these labels; answers the size the view fits.
    virtual Size show(std::vector<std::string> caps) = 0;
    virtual void fade(Fade fade) = 0;
};

// What paints one screen's overlay panel: the marks, drawn in the coordinates of that screen.
class OverlaySurface : public PanelSurface {
  public:
    virtual void setItems(std::vector<OverlayItem> items) = 0;
};

class Toolkit {
  public:
    virtual ~Toolkit() = default;
    // The width of the text set in one line, as the toolkit lays it out (not rounded).
    virtual double textWidth(std::string_view text, const Font& font) = 0;
    virtual std::unique_ptr<PanelSurface> islandSurface(std::shared_ptr<IslandModel> model, Size size) = 0;
    // The settings root in its default state. Without a toolkit: a content that shows nothing.
    virtual std::shared_ptr<Platform::WindowContent> settingsContent();
    // The feedback form over the model; `close` closes its window.
    virtual std::shared_ptr<Platform::WindowContent> feedbackContent(std::shared_ptr<FeedbackModel> model,
                                                                     std::function<void()> close);
    // Draws one settings page offscreen at `size`, after letting it settle, into a PNG file at
    // `path`. False when it could not (without a toolkit nothing is drawn).
    virtual bool renderSettingsPage(Pane pane, std::shared_ptr<SettingsNav> navigation, Size size,
                                    const std::string& path);
    // Without a toolkit: a surface that paints nothing and estimates its size from `textWidth`.
    virtual std::unique_ptr<EscTipSurface> escTipSurface();
    // `screenFrame` in window coordinates; the surface covers that screen.
    virtual std::unique_ptr<OverlaySurface> overlaySurface(Rect screenFrame) = 0;

    // The calling thread's world's toolkit.
    static Toolkit& current();
    static void install(std::shared_ptr<Toolkit> toolkit);
};

} // namespace Kestrova
