#pragma once
// Click mode: every clickable element of the frontmost application gets a short typed label;
// typing a label clicks its element, the modifiers choose the kind of click. With `clickSearch`
// the elements are filtered by their titles instead, and Tab and the arrows move a selection.
//
// `activate`, `deactivate` and `handle` run on the caller's thread (the tap thread, the main
// thread) and only flip `active`, copy the key and queue work; discovery, keys, redraws and
// clicks run one at a time on the serial queue "kestrova.click". Each activation has a number of
// its own, so that work queued for an earlier one never draws, labels or clicks for a later one.

#include "Kestrova/Click/ElementFinder.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Indicator/Overlay.hpp"
#include "Platform/Dispatch.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kestrova {

class ClickMode : public std::enable_shared_from_this<ClickMode> {
  public:
    enum class Kind { press, right, doubleClick, commandClick };
    // The name the log prints for a kind ("press", "right", "double", "commandClick").
    static std::string_view name(Kind kind);

    ClickMode();
    // Shared: work queued for later holds the mode weakly.
    static std::shared_ptr<ClickMode> make() { return std::make_shared<ClickMode>(); }

    void activate();
    void deactivate();
    // A key-down while active; the caller swallows it in any case.
    void handle(const KeyInput& key);
    // Synchronously on the queue: the current labels and titles, in order.
    std::vector<std::pair<std::string, std::string>> debugLabels();

    const std::shared_ptr<Platform::Queue>& queue() const { return queue_; }
    const std::shared_ptr<Overlay>& overlay() const { return overlay_; }

    std::atomic<bool> active = false;

  private:
    using Generation = std::uint64_t;
    void reset(bool searchWorkflow);
    void discover(Generation generation, int pid);
    void process(Generation generation, const KeyInput& key);
    bool current(Generation generation) const;
    std::vector<Hint> visible() const;
    void redraw();
    void move(int step);
    void confirmSelected(std::uint64_t flags);
    // The labels that start with what was typed, and the one equal to it.
    struct Matches {
        std::vector<const Hint*> all;
        const Hint* exact = nullptr;
    };
    Matches matching() const;
    void applyLabels(bool confirm);
    void typeLabelCharacter(const KeyInput& key);
    void jump(const KeyInput& key);
    void finish(const Hint& hint, Kind kind);
    void perform(const Hint& hint, Kind kind);

    const std::shared_ptr<Platform::Queue> queue_;
    const std::shared_ptr<Overlay> overlay_;
    // The rest belongs to the queue.
    std::vector<Hint> hints_;
    std::string typed_; // lower case
    std::string query_; // lower case
    int selected_ = 0;
    bool ready_ = false;
    bool searchWorkflow_ = false;
    Kind pendingKind_ = Kind::press;
    std::atomic<Generation> generation_ = 0; // the latest activation's
};

} // namespace Kestrova
