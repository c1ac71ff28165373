/*
 * Decides whether the tip is due, then places, fades and removes it. The settings are worked
 * through on the caller's thread, and present is posted to the main queue with the key caps and
 * the converted rectangle; hide posts its work there as well. Two cancellable items carry the
 * timing: hideWork_ ends the display period, and orderOutWork_ takes the panel off screen after
 * the fade-out. Queued work holds the tip weakly, so it does nothing once the tip is gone.
 */
#include "Kestrova/Indicator/EscTip.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Indicator/Display.hpp"
#include "Kestrova/Keys/HyperSource.hpp"
#include "Kestrova/Support/OnboardingState.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Keys/ShortcutFormat.hpp"
#include "Kestrova/Keys/HyperKey.hpp"
#include "Platform/Components.hpp"

#include <algorithm>

namespace Kestrova {

namespace {

constexpr int kMostShown = 5;
constexpr double kGap = 8; // from the caret, and kept from the visible frame's edges
constexpr Platform::Duration kFadeIn = Platform::seconds(0.2);
constexpr Platform::Duration kFadeOut = Platform::seconds(0.18);
constexpr Platform::Duration kShownFor = Platform::seconds(6);

// The first display the rectangle meets, else the one with the key window.
std::optional<Display> displayFor(const Rect& rect) {
    for (auto& display : Display::all())
        if (Geometry::intersection(display.frame, rect)) return display;
    return Display::main();
}

} // namespace

EscTip& EscTip::shared() {
    return Platform::shared<EscTip>();
}

// The counter is raised only after a rectangle was found, so a field without any geometry uses up
// none of the showings. The atomic exchange registers the Esc callback once, even when several
// threads call together.
void EscTip::show(Platform::Element near, const std::function<std::optional<Platform::Rect>()>& caret) {
    // Hyper's Esc takes the tip away at once; only a tip that was asked for can stand.
    if (!escHooked_.exchange(true))
        HyperKey::shared().whenEscUsed([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->hide();
        });
    auto& prefs = Prefs::shared();
    if (!prefs[Settings::onboardingDone] || OnboardingState::shared().active) return;
    // A value that is no key maps nothing, so it has nothing to teach either.
    auto source = hyperSourceFromRaw(prefs[Settings::hyperKey].value_or(""));
    if (!source || *source == HyperSource::none) return;
    // Without a known key, Hyper plus it gives no Esc.
    auto escKey = prefs[Settings::hyperEscKey].value_or("");
    if (!prefs[Settings::hyperEscEnabled] || !Shortcut::names().contains(escKey)) return;
    if (prefs[Settings::hyperEscTipDone]) return;
    auto shownCount = prefs[Settings::hyperEscTipShown];
    // A count of 4 lets the fifth tip through; a count of 5 stops here.
    if (shownCount > kMostShown - 1) return;
    // An empty function and one that returns nothing are treated alike: the element's whole frame
    // stands in for the caret.
    auto rect = caret ? caret() : std::nullopt;
    if (!rect) rect = AX::frame(near);
    if (!rect) return;

    prefs.set(Settings::hyperEscTipShown, shownCount + 1);
    bool includeShift = prefs[Settings::hyperIncludeShift];
    auto shortcut = std::string(includeShift ? "ctrl+opt+cmd+shift+" : "ctrl+opt+cmd+") + escKey;
    auto caps = ShortcutFormat::caps(shortcut, includeShift);
    Platform::Queue::main()->async([weak = weak_from_this(), caps = std::move(caps), at = AX::toCocoa(*rect)] {
        if (auto self = weak.lock()) self->present(caps, at);
    });
}

void EscTip::present(std::vector<std::string> caps, Rect at) {
    if (hideWork_) hideWork_->cancel();
    hideWork_.reset();
    // A fade-out still under way must not take the new tip off screen.
    if (orderOutWork_) orderOutWork_->cancel();
    orderOutWork_.reset();

    std::unique_ptr<EscTipSurface> made;
    EscTipSurface* surface = surface_;
    // The surface is made once and must be shown before the panel exists, because its size sizes
    // the panel. The raw pointer keeps its address after ownership has moved to the panel.
    if (!surface) {
        made = Toolkit::current().escTipSurface();
        surface = made.get();
    }
    auto size = surface->show(caps);
    if (!panel_) {
        panel_ = std::make_unique<Panel>(
            "Kestrova Esc tip", size,
            Platform::WindowStyle{kLevel, Platform::MouseEvents::PassThrough, Platform::Spaces::All}, std::move(made));
        surface_ = surface;
    }
    caps_ = std::move(caps);

    double x = at.origin.x;
    // Below the caret if there is room, else above it: with the caret at y 20, a tip 30 high and a
    // visible bottom of 0, y is 20 - 30 - 8 = -18, so the tip goes 8 above the caret's top.
    double y = at.origin.y - size.height - kGap;
    if (auto display = displayFor(at)) {
        const auto& visible = display->visibleFrame;
        if (y < visible.origin.y + kGap) y = Geometry::maxY(at) + kGap;
        x = std::max(x, visible.origin.x + kGap);
        // Applied last, so the right margin wins over the left one when the tip is too wide for
        // both.
        x = std::min(x, Geometry::maxX(visible) - size.width - kGap);
    }
    panel_->setFrame({{x, y}, size});
    fadeTo(0, Platform::Duration::zero());
    panel_->orderFront();
    fadeTo(1, kFadeIn);

    hideWork_ = Platform::Queue::main()->asyncAfter(kShownFor, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->hide();
    });
}

void EscTip::hide() {
    Platform::Queue::main()->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        if (self->hideWork_) self->hideWork_->cancel();
        self->hideWork_.reset();
        // A pending orderOutWork_ means that a fade-out is already running, and a second hide must
        // not restart it.
        if (!self->panel_ || !self->panel_->isVisible() || self->orderOutWork_) return;
        self->fadeTo(0, kFadeOut);
        self->orderOutWork_ = Platform::Queue::main()->asyncAfter(kFadeOut, [weak] {
            auto tip = weak.lock();
            if (!tip || !tip->panel_) return;
            tip->orderOutWork_.reset();
            tip->panel_->orderOut();
        });
    });
}

void EscTip::fadeTo(double alpha, Platform::Duration over) {
    auto now = Platform::Clock::now();
    // Starts from the alpha reached at this moment, so a fade cut short at 0.4 goes on from 0.4
    // without a jump.
    fade_ = {fade_.value(now), alpha, now, over};
    if (surface_) surface_->fade(fade_);
}

std::optional<EscTip::Shown> EscTip::shown() const {
    if (!panel_) return std::nullopt;
    return Shown{panel_->isVisible(), panel_->frame(), caps_, fade_.value(Platform::Clock::now())};
}

} // namespace Kestrova
