#pragma once
// The mode indicator's controller. Whoever has a mode to show calls `show`, whoever ends one calls
// `hide`; both return at once from any thread and do their work on the main queue, in call order.
// The router decides between the island panel at the top of a display and the status item; the
// island sizes its view from measured texts, hides in stages so that the view can shrink back
// into the notch, and moves when the frontmost application, the Space or the displays change.

#include "Kestrova/Indicator/Display.hpp"
#include "Kestrova/Indicator/IndicatorRouter.hpp"
#include "Kestrova/Indicator/IslandModel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Cancellable;
}

namespace Kestrova {

class Panel;

// One thing for the indicator to show: the mode and what goes with it.
struct IndicatorRequest {
    std::string mode{};   // the mode's text ("NORMAL", "CLICK")
    std::string detail{}; // pending keys beside the mode
    std::optional<std::string> status{};
    std::optional<std::vector<std::string>> keys{}; // key caps of a hint bar
    std::optional<std::string> text{};              // a search query, or its prompt
    std::optional<int> matchCount{};
    std::optional<std::string> hint{};
    std::optional<double> hintFor{};  // seconds the hint stays
    std::optional<double> autoHide{}; // seconds until the island goes by itself

    // The same show without its hint and auto-hide (what re-routing and the hint's expiry repeat).
    IndicatorRequest plain() const { return {mode, detail, status, keys, text, matchCount, {}, {}, {}}; }
};

class Island : public std::enable_shared_from_this<Island> {
  public:
    struct State {
        bool expanded = false; // the island is open, or the indicator is in the status item
        std::string mode;
        std::optional<std::string> hint; // the hint line under the mode, while it is shown
    };
    struct Geometry {
        Display screen;
        Size notch;
        bool real = false; // a real notch, not the nominal one of a plain display
    };

    // The panel hosting the view; the view draws the island at the top centre of it.
    static constexpr Size kPanelSize{760, 120};
    static constexpr int kPanelLevel = 1000;

    Island();
    ~Island();
    static Island& shared();

    void show(IndicatorRequest request);
    void hide(const std::string& reason);
    // Directly on the main thread; from any other thread by a synchronous hop onto it.
    State state();

    // The display to use and the size of its notch, real or nominal. Any thread.
    static Geometry geometry(const std::optional<Display>& display);

    // For the view and the capture tools; main thread only.
    const std::shared_ptr<IslandModel>& model() const { return model_; }
    const Panel* panel() const { return panel_.get(); }

  private:
    using Request = IndicatorRequest;
    void showNow(const Request& request);
    void hideNow(const std::string& reason);
    void showInMenuBar(const Request& request, const std::string& previousMode,
                       const std::optional<std::string>& line, const std::vector<std::string>& keys);
    void size(bool hasLine);
    void scheduleAutoHide(std::optional<double> delay);
    void observePlacementChanges();
    void rerouteCheck();
    void dismissIsland();

    std::shared_ptr<IslandModel> model_;
    std::unique_ptr<Panel> panel_;
    std::shared_ptr<Platform::Cancellable> hideWork_;
    std::shared_ptr<Platform::Cancellable> orderOutWork_;
    std::shared_ptr<Platform::Cancellable> hintWork_;
    bool inMenuBar_ = false;
    std::function<void()> lastShow_;
    bool observing_ = false;
    std::optional<IndicatorTarget> currentTarget_;
};

} // namespace Kestrova
