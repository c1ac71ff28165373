/*
 * Photographs the mode indicator by planning a whole run in advance as delayed tasks on the main
 * queue: each state is shown, left to settle and saved, then the island is hidden and the overlay
 * has its turn. The tasks do not wait for one another; only their times keep them in order. The
 * one piece of shared state, the run flag, is touched on the main queue alone and so needs no
 * lock.
 */
#include "Kestrova/SelfTest/IndicatorCapture.hpp"

#include "Kestrova/Indicator/Overlay.hpp"
#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"
#include "Kestrova/Support/Describe.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"

#include <algorithm>
#include <string>

namespace Kestrova {

namespace {

// Whether a run's pictures are still to come (main thread).
struct Runs {
    bool pending = false;
};

// What shows through a window's transparent parts in its picture.
constexpr Color kBackdrop{0.3, 0.3, 0.3, 1};

void saveID(long long number, const std::string& id, double maxWidth) {
    auto png = Toolkit::current().windowPNG(number, maxWidth, kBackdrop);
    if (!png) return;
    auto path = Platform::Files::join(SupportFolder::path(), "ui-" + id + ".png");
    // An atomic write leaves no half-written picture for someone watching the folder.
    if (!Platform::Files::writeAtomically(path, *png)) {
        Log::write("indicator capture failed for " + id);
        return;
    }
    Log::write("indicator captured " + id);
}

void save(const Panel* panel, const std::string& id) {
    if (!panel) return;
    // The fitting size is only logged, next to the frame, so that a difference between the two can
    // be read from the log; a panel without a surface logs a default Size.
    Size fitting = panel->surface() ? panel->surface()->fittingSize() : Size{};
    Log::write("panel " + id + " frame " + describe(panel->frame()) + " fitting " + describe(fitting));
    saveID(panel->windowNumber(), id, IndicatorCapture::kIslandWidth);
}

void start() {
    auto& runs = Platform::shared<Runs>();
    if (runs.pending) {
        Log::write("indicator capture refused: a capture is still running");
        return;
    }
    runs.pending = true;
    auto geometry = Island::geometry(std::nullopt);
    Log::write("island geometry: notch " + describe(geometry.notch) + " real=" + (geometry.real ? "true" : "false") +
               " screen " + describe(geometry.screen.frame));
    auto main = Platform::Queue::main();
    auto& states = IndicatorCapture::states();
    for (size_t index = 0; index < states.size(); ++index) {
        // All times count from this loop, not from the previous picture. The last state (index 14)
        // is shown at 300 + 14 * 1300 = 18500 ms and pictured at 19300, half a second before the
        // island is hidden. A sixteenth state would be due at 19800, the very moment of hiding, so
        // a longer table needs later kHideAt and kOverlayAt.
        auto at = IndicatorCapture::kFirstState + static_cast<long>(index) * IndicatorCapture::kEachState;
        main->asyncAfter(at, [index] {
            auto& state = IndicatorCapture::states()[index];
            Island::shared().show(state.request);
            Platform::Queue::main()->asyncAfter(IndicatorCapture::kStateSettle, [index] {
                // The panel is looked up when the picture is due, not when the state was shown, so
                // a panel replaced meanwhile is not the one pictured.
                save(Island::shared().panel(), "island-" + std::string(IndicatorCapture::states()[index].id));
            });
        });
    }
    main->asyncAfter(IndicatorCapture::kHideAt, [] { Island::shared().hide("requested"); });
    main->asyncAfter(IndicatorCapture::kOverlayAt, [] {
        auto main = Display::main();
        auto overlay = Overlay::make();
        overlay->show(IndicatorCapture::overlayItems(main ? std::optional(main->frame.size.height) : std::nullopt));
        // The inner task carries the overlay along, so the one that was shown is the one pictured
        // and hidden.
        Platform::Queue::main()->asyncAfter(IndicatorCapture::kOverlaySettle, [overlay] {
            if (auto numbers = overlay->windowNumbers(); !numbers.empty())
                saveID(numbers.front(), "overlay-scroll", IndicatorCapture::kOverlayWidth);
            overlay->hide();
            // Reached also when the overlay has no window to picture, so that a run without that
            // file still makes way for the next.
            Platform::shared<Runs>().pending = false;
        });
    });
}

} // namespace

const std::vector<IndicatorCapture::State>& IndicatorCapture::states() {
    using Keys = std::vector<std::string>;
    // The order is the schedule, as an entry's position fixes its time. The id becomes part of the
    // file name, so a repeated id would overwrite the earlier picture.
    static const std::vector<State> kStates{
        {"insert", {.mode = "INSERT"}},
        {"normal", {.mode = "NORMAL"}},
        {"normal-hint", {.mode = "NORMAL", .hint = "again to leave the field"}},
        {"normal-keys-hint", {.mode = "NORMAL", .detail = "d2", .hint = "again to leave the field"}},
        {"normal-keys", {.mode = "NORMAL", .detail = "d2"}},
        {"visual", {.mode = "VISUAL"}},
        {"vline", {.mode = "V-LINE"}},
        {"search", {.mode = "SEARCH", .detail = "/foo"}},
        {"command", {.mode = "COMMAND", .detail = ":%s/a/b/g"}},
        {"keyboard", {.mode = "NORMAL*"}},
        {"click", {.mode = "CLICK", .status = "38 elements", .keys = Keys{}}},
        {"click-typed", {.mode = "CLICK", .status = "38 elements", .keys = Keys{"S", "A"}}},
        {"click-search", {.mode = "CLICK", .text = "save", .matchCount = 6}},
        {"scroll", {.mode = "SCROLL", .status = "Area 2 of 3", .keys = Keys{}}},
        {"scroll-keys", {.mode = "SCROLL", .status = "Area 2 of 3", .keys = Keys{"4", "j", "k", "g", "g"}}},
    };
    return kStates;
}

// The third area's height follows the screen: 900 points give 140, 1080 give 260 (320 cut to the
// limit), and an absent height counts as 0 and gives 0. The area keeps its outline and badge even
// then, so the count stays at six.
std::vector<OverlayItem> IndicatorCapture::overlayItems(std::optional<double> screenHeight) {
    // Below 760 points the third area would have a negative height: it shrinks to nothing instead.
    double third = std::max(0.0, std::min(screenHeight.value_or(0) - 760, 260.0));
    struct Area {
        Rect frame;
        bool active;
    };
    const Area areas[] = {
        {{{120, 140}, {760, 520}}, false},
        {{{920, 140}, {420, 520}}, true},
        {{{120, 700}, {1220, third}}, false},
    };
    std::vector<OverlayItem> items;
    items.reserve(2 * std::size(areas));
    int number = 0;
    for (auto& area : areas) {
        items.emplace_back(std::in_place_type<OverlayMarks::AreaOutline>, area.frame, area.active, false,
                           SystemColors::blue);
        items.emplace_back(std::in_place_type<OverlayMarks::AreaBadge>, area.frame, ++number, area.active);
    }
    return items;
}

void IndicatorCapture::run() {
    // Queued even when the caller is on the main thread already, so the caller goes on before the
    // first log line is written.
    Platform::Queue::main()->async([] { start(); });
}

} // namespace Kestrova
