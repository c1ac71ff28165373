#pragma once
// The seam between the product's core and the toolkit that draws its windows: text measurement
// and the surfaces that paint the program's panels. The core never names the toolkit; the user
// interface library implements this and the program installs it at start. Without one (a
// scenario that draws nothing) texts are measured by an estimate and panels paint nothing.

#include "Kestrova/Indicator/Display.hpp"
#include "Platform/Application.hpp"
#include "Kestrova/Indicator/IndicatorRouter.hpp"
#include "Platform/Time.hpp"
#include "Platform/Window.hpp"
#include "Kestrova/Indicator/OverlayItem.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

class IslandModel;
class FeedbackModel;
class PermissionGuideModel;
class OnboardingModel;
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
    // The size its view would take for what it shows now; nothing without a view.
    virtual Size fittingSize() { return {0, 0}; }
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

// What paints the permission guide's panel; its height follows the model's state.
class PermissionGuideSurface : public PanelSurface {
  public:
    virtual Size fittingSize() = 0;
};
// A key-down on its way to the program's key window: that window, and the system's record of the
// key when there is one (a key the toolkit made up has none).
struct WindowKeyDown {
    std::shared_ptr<Platform::Window> window;
    const Platform::Event* record = nullptr;
};
// Answers true to swallow the key, so that nothing later sees it.
using KeyDownMonitor = std::function<bool(const WindowKeyDown&)>;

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
    // The onboarding window's root over the model. Without a toolkit: a content that shows
    // nothing and keeps the model.
    virtual std::shared_ptr<Platform::WindowContent> onboardingContent(std::shared_ptr<OnboardingModel> model);
    // A local key-down monitor that knows which window the key is for (main thread). Absent when
    // the system refuses it. The platform's monitors carry every key's record.
    virtual std::optional<Platform::LocalMonitorToken> addKeyDownMonitor(KeyDownMonitor monitor);
    virtual void removeKeyDownMonitor(Platform::LocalMonitorToken token);
    // Draws one settings page offscreen at `size`, after letting it settle, into a PNG file at
    // `path`. False when it could not (without a toolkit nothing is drawn).
    virtual bool renderSettingsPage(Pane pane, std::shared_ptr<SettingsNav> navigation, Size size,
                                    const std::string& path);
    // The same for a whole settings window's content, a new one in its default state.
    virtual bool renderSettingsWindow(Size size, const std::string& path);
    // The indicator's previews for `placement`: one still frame per scene the placement shows,
    // stacked on black, `width` wide.
    virtual bool renderIndicatorPreviews(IndicatorPlacement placement, double width, const std::string& path);
    // What the window server shows of one of the program's own windows or panels, by its window
    // number, as the toolkit paints it at twice its size: scaled down to at most `maxWidth` pixels
    // wide and laid over an opaque `backdrop` when they are given, PNG-encoded. Absent for a
    // number that is none of ours or a picture with nothing in it (and without a toolkit).
    virtual std::optional<std::string> windowPNG(long long number, std::optional<double> maxWidth,
                                                 std::optional<Color> backdrop);
    // Without a toolkit: a surface that paints nothing and estimates its size from `textWidth`.
    virtual std::unique_ptr<EscTipSurface> escTipSurface();
    // The permission guide's content over its model; `onClose` and `onReset` are its two buttons.
    // Without a toolkit: none (the guide then sizes its panel by an estimate of the view's layout).
    virtual std::unique_ptr<PermissionGuideSurface>
    permissionGuideSurface(std::shared_ptr<PermissionGuideModel> model, std::function<void()> onClose,
                           std::function<void()> onReset);
    // `screenFrame` in window coordinates; the surface covers that screen.
    virtual std::unique_ptr<OverlaySurface> overlaySurface(Rect screenFrame) = 0;

    // The calling thread's world's toolkit.
    static Toolkit& current();
    static void install(std::shared_ptr<Toolkit> toolkit);
};

} // namespace Kestrova
