/*
 * Queued work holds only a weak pointer, so a request that outlives the overlay does nothing. On
 * the main thread, showing builds one panel per display if none exist, gives them the same marks
 * and brings them to the front; hiding takes them out and destroys them. The panel list is
 * therefore also the record of whether the overlay is up, and the query methods read it directly.
 */
#include "Kestrova/Indicator/Overlay.hpp"

#include "Kestrova/Indicator/Toolkit.hpp"
#include "Platform/Dispatch.hpp"

namespace Kestrova {

struct Overlay::ScreenPanel {
    std::unique_ptr<Panel> panel;
    Rect screenFrame;
    std::vector<OverlayItem> items;
    OverlaySurface* surface = nullptr; // owned by the panel
};

std::shared_ptr<Overlay> Overlay::make() {
    return std::make_shared<Overlay>();
}

// Defined here because ScreenPanel is incomplete in the header, and destroying the vector of
// unique pointers needs the full type.
Overlay::~Overlay() = default;

void Overlay::show(std::vector<OverlayItem> items) {
    Platform::Queue::main()->async([weak = weak_from_this(), items = std::move(items)]() mutable {
        if (auto self = weak.lock()) self->showNow(std::move(items));
    });
}

void Overlay::hide() {
    Platform::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->hideNow();
    });
}

void Overlay::build() {
    for (auto& display : Display::all()) {
        auto surface = Toolkit::current().overlaySurface(display.frame);
        // Taken before the surface moves into the panel; it stays valid as long as the entry keeps
        // that panel.
        auto* painter = surface.get();
        auto entry = std::make_unique<ScreenPanel>();
        entry->panel = std::make_unique<Panel>(
            "Kestrova overlay", display.frame.size,
            Platform::WindowStyle{kLevel, Platform::MouseEvents::PassThrough, Platform::Spaces::All},
            std::move(surface));
        entry->panel->setFrame(display.frame);
        entry->screenFrame = display.frame;
        entry->surface = painter;
        panels_.push_back(std::move(entry));
    }
}

void Overlay::showNow(std::vector<OverlayItem> items) {
    // A second show reuses the panels, so a display attached in between gets none until a hide
    // empties the list.
    if (panels_.empty()) build();
    for (auto& entry : panels_) {
        entry->items = items;
        if (entry->surface) entry->surface->setItems(items);
    }
    for (auto& entry : panels_)
        entry->panel->orderFront();
}

void Overlay::hideNow() {
    for (auto& entry : panels_)
        entry->panel->orderOut();
    panels_.clear();
}

std::vector<long long> Overlay::windowNumbers() const {
    std::vector<long long> numbers;
    for (auto& entry : panels_)
        numbers.push_back(entry->panel->windowNumber());
    return numbers;
}

std::vector<Overlay::Shown> Overlay::shown() const {
    std::vector<Shown> result;
    for (auto& entry : panels_)
        result.push_back({entry->screenFrame, entry->panel->isVisible(), entry->items});
    return result;
}

} // namespace Kestrova

namespace Kestrova {

// The pointers are borrowed: hideNow destroys the panels, so they must not be kept across a hide.
std::vector<const Panel*> Overlay::panels() const {
    std::vector<const Panel*> result;
    for (auto& entry : panels_)
        result.push_back(entry->panel.get());
    return result;
}

} // namespace Kestrova
