/*
 * Gives the core working answers when no drawing toolkit is installed: text widths are estimated,
 * contents are blank holders, and render calls report that nothing was drawn. Callers reach the
 * toolkit through current(), which reads a shared slot that starts with the estimator and that
 * install() replaces. The base class's defaults also serve a real toolkit that does not override
 * them, and the tip's estimate then uses that toolkit's own textWidth. Key monitors and fades do
 * real work here.
 */
#include "Kestrova/Indicator/Toolkit.hpp"

#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Components.hpp"

#include <algorithm>
#include <chrono>

namespace Kestrova {

namespace {

// Measures by a fixed advance per character, so that sizes stay plausible where nothing draws.
class EstimatingToolkit final : public Toolkit {
  public:
    double textWidth(std::string_view text, const Font& font) override {
        // Advances are fractions of the font size: three characters at size 12 in the default
        // design give 3 * 0.55 * 12 = 19.8. Weight and the rounded design change nothing.
        double advance = font.design == FontDesign::Monospaced ? 0.6 : 0.55;
        return static_cast<double>(Unicode::codePoints(text).size()) * advance * font.size;
    }
    std::unique_ptr<PanelSurface> islandSurface(std::shared_ptr<IslandModel>, Size) override { return nullptr; }
    std::unique_ptr<OverlaySurface> overlaySurface(Rect) override { return nullptr; }
};

// Keeps what a drawn content would keep alive (the form's model), at the size it is given.
class BlankContent final : public Platform::WindowContent {
  public:
    explicit BlankContent(std::shared_ptr<void> held) : held_(std::move(held)) {}
    // Echoes the last frame's size, so it is zero until a frame has been set.
    Size fittingSize() override { return size_; }
    void setFrame(Rect frame) override { size_ = frame.size; }
    void show() override {}
    void hide() override {}
    void clearFocus() override {}

  private:
    std::shared_ptr<void> held_;
    Size size_{};
};

// Lays the tip out as its view does (EscTipView), with text widths from the toolkit in use.
class EstimatedEscTip final : public EscTipSurface {
  public:
    // Held by reference, so the toolkit has to outlive the tip.
    explicit EstimatedEscTip(Toolkit& toolkit) : toolkit_(toolkit) {}
    Size show(std::vector<std::string> caps) override {
        constexpr double capMinimum = 22, capInset = 7, capSpacing = 4, spacing = 8;
        double width = toolkit_.textWidth("Tip", {12, FontWeight::Semibold}) + spacing +
                       toolkit_.textWidth("= Esc", {13, FontWeight::Semibold});
        // The first cap is set off from the text by 8, later ones by 4 from each other. A lone
        // "Esc" cap is 20.7 + 14 = 34.7 wide, above the minimum of 22, and the whole tip comes to
        // 63.55 + 8 + 34.7 + 36 = 142.25 by 50.
        for (size_t i = 0; i < caps.size(); ++i)
            width += std::max(capMinimum, toolkit_.textWidth(caps[i], {11.5, FontWeight::Semibold, FontDesign::Monospaced}) +
                                              2 * capInset) +
                     (i == 0 ? spacing : capSpacing);
        return {width + 2 * (12 + 6), capMinimum + 2 * (8 + 6)};
    }
    void fade(Fade) override {}
    void setFrame(Rect) override {}
    void orderFront() override {}
    void orderOut() override {}

  private:
    Toolkit& toolkit_;
};

struct InstalledToolkit {
    // Filled from the start, so current() has something to dereference before any install.
    std::shared_ptr<Toolkit> toolkit = std::make_shared<EstimatingToolkit>();
};

} // namespace

std::shared_ptr<Platform::WindowContent> Toolkit::settingsContent() {
    return std::make_shared<BlankContent>(nullptr);
}

bool Toolkit::renderSettingsPage(Pane, std::shared_ptr<SettingsNav>, Size, const std::string&) {
    return false;
}

std::shared_ptr<Platform::WindowContent> Toolkit::onboardingContent(std::shared_ptr<OnboardingModel> model) {
    // The cast to void still shares ownership, so the model lives as long as the content and is
    // destroyed as its own type.
    return std::make_shared<BlankContent>(std::static_pointer_cast<void>(std::move(model)));
}

std::optional<Platform::LocalMonitorToken> Toolkit::addKeyDownMonitor(KeyDownMonitor monitor) {
    if (!monitor) return std::nullopt;
    return Platform::application().addLocalKeyDownMonitor(
        [monitor = std::move(monitor)](const Platform::Event& event) -> std::optional<Platform::Event> {
            // The record points at the event being delivered, so a monitor must not keep it after
            // returning. The window stays null when none of the program's windows is key.
            WindowKeyDown key{nullptr, &event};
            for (auto& window : Platform::Window::all())
                if (window->isKeyWindow()) key.window = window;
            // An empty result swallows the event; returning it lets it travel on.
            if (monitor(key)) return std::nullopt;
            return event;
        });
}

void Toolkit::removeKeyDownMonitor(Platform::LocalMonitorToken token) {
    Platform::application().removeLocalMonitor(token);
}

bool Toolkit::renderSettingsWindow(Size, const std::string&) {
    return false;
}

bool Toolkit::renderIndicatorPreviews(IndicatorPlacement, double, const std::string&) {
    return false;
}

std::optional<std::string> Toolkit::windowPNG(long long, std::optional<double>, std::optional<Color>) {
    return std::nullopt;
}

std::shared_ptr<Platform::WindowContent> Toolkit::feedbackContent(std::shared_ptr<FeedbackModel> model,
                                                                  std::function<void()>) {
    return std::make_shared<BlankContent>(std::static_pointer_cast<void>(std::move(model)));
}

double Fade::value(Platform::Clock::time_point now) const {
    // A zero length is answered first, which also keeps the division below from dividing by zero.
    // Fading from 1 to 0 over 200 ms gives 0.75 after 50 ms.
    if (length <= Platform::Duration::zero() || now >= start + length) return to;
    if (now <= start) return from;
    double progress = std::chrono::duration<double>(now - start) / std::chrono::duration<double>(length);
    return from + (to - from) * progress;
}

std::unique_ptr<PermissionGuideSurface> Toolkit::permissionGuideSurface(std::shared_ptr<PermissionGuideModel>,
                                                                        std::function<void()>,
                                                                        std::function<void()>) {
    return nullptr;
}

std::unique_ptr<EscTipSurface> Toolkit::escTipSurface() {
    return std::make_unique<EstimatedEscTip>(*this);
}

Toolkit& Toolkit::current() {
    return *Platform::shared<InstalledToolkit>().toolkit;
}

void Toolkit::install(std::shared_ptr<Toolkit> toolkit) {
    // Null puts a fresh estimator back, so the slot is never empty. References taken earlier from
    // current() do not keep the replaced toolkit alive.
    Platform::shared<InstalledToolkit>().toolkit = toolkit ? std::move(toolkit) : std::make_shared<EstimatingToolkit>();
}

} // namespace Kestrova
