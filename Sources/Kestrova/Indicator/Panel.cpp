#include "Kestrova/Indicator/Panel.hpp"

#include "Platform/Components.hpp"

#include <map>

namespace Kestrova {

namespace {

// The desktop keeps frames with the origin at the top left of the first display.
Rect desktopFrame(const Rect& frame) {
    auto displays = Display::all();
    double height = displays.empty() ? 0 : displays.front().frame.size.height;
    return {{frame.origin.x, height - frame.origin.y - frame.size.height}, frame.size};
}

// The world's panels by window number, for the capture tools (main thread).
struct Panels {
    std::map<long long, const Panel*> byNumber;
};

} // namespace

const Panel* Panel::withNumber(long long window) {
    auto& panels = Platform::shared<Panels>().byNumber;
    auto found = panels.find(window);
    return found != panels.end() ? found->second : nullptr;
}

Panel::Panel(std::string title, Size size, Platform::WindowStyle style, std::unique_ptr<PanelSurface> surface)
    : frame_{{0, 0}, size}, surface_(std::move(surface)) {
    window_ = Platform::workspace().publishPanel(title, desktopFrame(frame_), style);
    if (window_) Platform::shared<Panels>().byNumber[window_] = this;
}

Panel::~Panel() {
    // A world that ends takes its panels' record first.
    if (auto panels = Platform::existing<Panels>()) {
        auto found = panels->byNumber.find(window_);
        if (found != panels->byNumber.end() && found->second == this) panels->byNumber.erase(found);
    }
    Platform::workspace().withdrawWindow(window_);
}

void Panel::setFrame(Rect frame) {
    frame_ = frame;
    Platform::workspace().moveWindow(window_, desktopFrame(frame));
    if (surface_) surface_->setFrame(frame);
}

void Panel::orderFront() {
    visible_ = true;
    Platform::workspace().orderWindow(window_, Platform::WindowOrder::Front);
    if (surface_) surface_->orderFront();
}

void Panel::orderOut() {
    visible_ = false;
    Platform::workspace().orderWindow(window_, Platform::WindowOrder::Out);
    if (surface_) surface_->orderOut();
}

} // namespace Kestrova
