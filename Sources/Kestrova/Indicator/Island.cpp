/*
 * Drives the mode indicator, either as the island panel or as text in the status item. Calls to
 * show and hide post showNow and hideNow to the main queue, where the model and the panel are
 * changed. A request is sorted into keys or a line and routed; it then goes to showInMenuBar, or
 * fills the model, is measured by size and has the panel placed for it. Timed steps end a showing,
 * drop a hint or clear up after hiding, and lastShow_ replays the latest request when the
 * placement changes.
 */
#include "Kestrova/Indicator/Island.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Indicator/MenuBarIndicator.hpp"
#include "Kestrova/Indicator/Toolkit.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Thread.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Kestrova {

namespace {

constexpr size_t kShownKeys = 6;
constexpr double kMaximumWidth = 560; // narrower than the panel on purpose
// Stands in when a notched display does not report both areas beside the notch.
constexpr double kFallbackNotchWidth = 185;
constexpr double kNominalNotchWidth = 28;
// This delay and the next two count from the same moment in hideNow, not from one another: the
// island turns invisible at 0.32 s, its rows are cleared at 0.5 s and the panel goes at 0.6 s.
constexpr auto kFadeOut = Platform::seconds(0.32);
constexpr auto kClearRows = Platform::seconds(0.5);
constexpr auto kOrderOut = Platform::seconds(0.6);
constexpr auto kRerouteDelay = Platform::seconds(0.25);
constexpr const char* kPlaceholder = "Type to search";

struct ScaleEntry {
    std::string_view size;
    double scale;
};
// A size not listed here, or none at all, gives a scale of 1.0.
constexpr ScaleEntry kScales[] = {{"small", 0.85}, {"large", 1.25}};

double scaleSetting() {
    auto size = Prefs::shared()[Settings::hudSize].value_or("");
    for (auto entry : kScales)
        if (entry.size == size) return entry.scale;
    return 1.0;
}

// Texts are measured as the toolkit sets them, raised to the next whole point.
double measured(std::string_view text, double size, FontWeight weight, FontDesign design = FontDesign::Default) {
    return std::ceil(Toolkit::current().textWidth(text, {size, weight, design}));
}

std::vector<std::string> lastKeys(const std::vector<std::string>& keys) {
    // Of eight keys the third to the eighth stay, in their order.
    auto first = keys.size() > kShownKeys ? keys.end() - kShownKeys : keys.begin();
    return {first, keys.end()};
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> result;
    while (!text.empty()) {
        auto character = Unicode::firstCharacter(text);
        // An empty answer would remove nothing from the text, and the loop would not end.
        if (character.empty()) break;
        result.push_back(character);
        text.remove_prefix(character.size());
    }
    return result;
}

// Tells a detail such as "/foo", shown as one line, from one such as "2dw", which is split into
// three keys.
bool isLineDetail(const std::string& detail) {
    return !detail.empty() && (detail.front() == '/' || detail.front() == '?' || detail.front() == ':');
}

} // namespace

Island::Island() : model_(std::make_shared<IslandModel>()) {}
Island::~Island() = default;

Island& Island::shared() {
    return Platform::shared<Island>();
}

void Island::show(IndicatorRequest request) {
    Platform::Queue::main()->async([weak = weak_from_this(), request = std::move(request)] {
        if (auto self = weak.lock()) self->showNow(request);
    });
}

void Island::hide(const std::string& reason) {
    Platform::Queue::main()->async([weak = weak_from_this(), reason] {
        if (auto self = weak.lock()) self->hideNow(reason);
    });
}

Island::State Island::state() {
    State state;
    auto read = [&] { state = {model_->expanded() || inMenuBar_, model_->mode(), model_->hint()}; };
    // A sync from the main thread onto its own queue would wait for itself, so the read runs
    // directly there. Elsewhere sync returns after the read, which keeps the captured reference to
    // the local valid.
    if (Platform::isMainThread())
        read();
    else
        Platform::Queue::main()->sync(read);
    return state;
}

void Island::showNow(const Request& request) {
    // Both values are taken before the model changes, so the log gets a line on opening or on a
    // change of mode, not for a further key in the same mode.
    bool wasExpanded = model_->expanded();
    auto previousMode = model_->mode();
    if (!Prefs::shared()[Settings::showHUD]) {
        hideNow("requested");
        return;
    }
    // An auto-hide left over from the previous request would end this showing too early.
    if (hideWork_) hideWork_->cancel();
    if (orderOutWork_) orderOutWork_->cancel();
    observePlacementChanges();
    lastShow_ = [weak = weak_from_this(), plain = request.plain()] {
        if (auto self = weak.lock()) self->show(plain);
    };

    std::vector<std::string> keys;
    std::optional<std::string> line;
    // Given keys come first, together with any text; then text alone; then the detail, as a line
    // or split into characters.
    if (request.keys) {
        keys = *request.keys;
        line = request.text;
    } else if (request.text) {
        line = request.text;
    } else if (isLineDetail(request.detail)) {
        line = request.detail;
    } else {
        keys = characters(request.detail);
    }

    auto target = IndicatorRouter::resolve();
    // Kept so that rerouteCheck can tell whether a fresh target differs from the one in use.
    currentTarget_ = target;
    if (target.kind == IndicatorTarget::Kind::MenuBar) {
        showInMenuBar(request, previousMode, line, keys);
        return;
    }
    // On the way back from the menu bar the status item must drop the mode, or it would show in
    // both places.
    if (inMenuBar_) {
        inMenuBar_ = false;
        if (auto menuBar = MenuBarIndicator::current()) menuBar->setIndicator(std::nullopt, std::string()); // the plain glyph
    }

    auto [screen, notch, real] = geometry(target.display);
    auto& model = *model_;
    // The model is filled before size runs, because size reads the scale, texts and notch back
    // from it. The flag `expanded` comes last, when the measurements are in.
    model.scale = scaleSetting();
    model.compact = Prefs::shared()[Settings::hudStyle] == "compact";
    model.mode = request.mode;
    model.keys = keys;
    model.text = line;
    model.status = request.status;
    model.matchCount = request.matchCount;
    model.hint = request.hint;
    model.hasNotch = real;
    model.notchWidth = notch.width;
    model.notchHeight = notch.height;
    size(line.has_value());
    model.collapsing = false;
    model.visible = true;
    model.expanded = true;

    if (!wasExpanded || previousMode != request.mode)
        Log::write("island shown mode=" + request.mode + (request.hint ? " hint" : ""));

    // The timer of an earlier hint must not replace the request now being shown.
    if (hintWork_) hintWork_->cancel();
    hintWork_.reset();
    if (request.hint && request.hintFor) {
        hintWork_ = Platform::Queue::main()->asyncAfter(
            Platform::seconds(*request.hintFor), [weak = weak_from_this(), plain = request.plain()] {
                auto self = weak.lock();
                if (!self || !self->model_->expanded() || !self->model_->hint()) return;
                self->show(plain);
            });
    }

    // The panel is made on the first showing and shares the model with its surface; later showings
    // reuse it.
    if (!panel_) {
        panel_ = std::make_unique<Panel>(
            "Kestrova island", kPanelSize,
            Platform::WindowStyle{kPanelLevel, Platform::MouseEvents::PassThrough, Platform::Spaces::All},
            Toolkit::current().islandSurface(model_, kPanelSize));
    }
    // Centred on the display with the top edges aligned. For a display 1440 wide at x 0 and a
    // panel 600 wide, x would be 720 - 300 = 420.
    panel_->setFrame({{Kestrova::Geometry::midX(screen.frame) - kPanelSize.width / 2,
                       Kestrova::Geometry::maxY(screen.frame) - kPanelSize.height},
                      kPanelSize});
    panel_->orderFront();
    scheduleAutoHide(request.autoHide);
}

void Island::showInMenuBar(const Request& request, const std::string& previousMode,
                           const std::optional<std::string>& line, const std::vector<std::string>& keys) {
    dismissIsland();
    model_->mode = request.mode;
    if (!inMenuBar_ || previousMode != request.mode) Log::write("indicator in menu bar mode=" + request.mode);
    inMenuBar_ = true;
    auto shown = lastKeys(keys);
    // A line wins over keys, and keys are joined without a gap: "2" and "d" become "2d".
    auto detail = line ? *line : std::accumulate(shown.begin(), shown.end(), std::string());
    if (auto menuBar = MenuBarIndicator::current()) menuBar->setIndicator(request.mode, detail);
    scheduleAutoHide(request.autoHide);
}

void Island::scheduleAutoHide(std::optional<double> delay) {
    // Without a delay the indicator stays until something hides it. Since showNow has cancelled
    // the previous timer, the handle replaced below is no longer live.
    if (!delay) return;
    hideWork_ = Platform::Queue::main()->asyncAfter(Platform::seconds(*delay), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->hide("requested");
    });
}

// The view lays itself out with the same constants, so what is measured here is what it draws.
void Island::size(bool hasLine) {
    auto& model = *model_;
    double s = model.scale();
    auto kind = HUDKind::of(model.mode());
    double namePart = model.compact() ? 0 : 7 * s + measured(kind.name, 12 * s, FontWeight::Semibold);
    // At scale 1 a name measuring 50 gives 22 + 12 + (7 + 50) + 14 = 105.
    double base = 22 * s + 12 + namePart + 14;

    double need = 0;
    if (!model.keys().empty()) {
        auto shown = lastKeys(model.keys());
        double caps = 0;
        for (const auto& key : shown)
            caps += std::max(measured(key, 12 * s, FontWeight::Semibold, FontDesign::Monospaced), 17 * s) + 8 * s;
        // At scale 1 three keys measuring 8 take 17 + 8 each, so need is 75 + 12 + 8 + 12 = 107.
        // The check for empty keys above keeps the unsigned size() - 1 from wrapping round.
        need = caps + 12 + 4 * s * static_cast<double>(shown.size() - 1) + 12;
    } else if (model.status() && !hasLine) {
        need = measured(*model.status(), 12 * s, FontWeight::Medium) + 12 + 14;
    }

    // Both wings get the larger need, which keeps the notch in the middle: 105 a side around a
    // notch of 185 gives 395.
    double wingNeed = std::max({base, need, 48.0});
    double width = model.notchWidth() + 2 * wingNeed;
    // A line or a hint has its own row under the notch, so it is compared with the whole width,
    // not with one wing.
    if (hasLine) {
        const auto& text = *model.text();
        double line = (model.matchCount() ? 40 : 0) +
                      measured(text.empty() ? kPlaceholder : text, 13.5 * s, FontWeight::Medium,
                               FontDesign::Monospaced) +
                      16 + 40 + 16;
        width = std::max(width, line);
    }
    if (model.hint()) {
        double hint = measured(*model.hint(), 12.5 * s, FontWeight::Medium) + 8 * s + 36 * s + 14 + 14 + 8;
        width = std::max(width, hint);
    }
    // The maximum is applied last: a need of 700 ends at 560, and a notch of 28 then leaves wings
    // of 266.
    width = std::min(std::max(width, model.notchWidth() + 96), kMaximumWidth);

    model.wing = (width - model.notchWidth()) / 2;
    model.width = width;
    model.height = model.notchHeight() + (hasLine || model.hint() ? 34 * s : 0);
}

void Island::hideNow(const std::string& reason) {
    if (hideWork_) hideWork_->cancel();
    if (hintWork_) hintWork_->cancel();
    // With the last request dropped, a placement check still pending has nothing to replay.
    lastShow_ = nullptr;
    currentTarget_.reset();
    if (inMenuBar_) {
        inMenuBar_ = false;
        if (auto menuBar = MenuBarIndicator::current()) menuBar->setIndicator(std::nullopt, std::string()); // the plain glyph
        Log::write("indicator in menu bar cleared reason=" + reason);
    }
    auto& model = *model_;
    if (model.expanded()) Log::write("island hidden reason=" + reason);
    model.collapsing = true;
    model.expanded = false;
    // The island shrinks to the notch's size while its rows keep their contents until the clearing
    // stage, so they do not vanish at the start of the movement.
    model.width = model.notchWidth();
    model.height = model.notchHeight();

    auto main = Platform::Queue::main();
    // A show within these delays sets `expanded` again, and the stages leave it alone.
    if (!model.hasNotch()) {
        // Without a real notch the shrunken island has nothing to merge into, so it is made
        // invisible; with one, `visible` stays set.
        main->asyncAfter(kFadeOut, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && !self->model_->expanded()) self->model_->visible = false;
        });
    }
    main->asyncAfter(kClearRows, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->model_->expanded()) return;
        self->model_->hint = std::nullopt;
        self->model_->keys = {};
        self->model_->text = std::nullopt;
    });
    // This handle is kept so that showNow can cancel the step; the two earlier stages rely on
    // their test of `expanded` alone.
    orderOutWork_ = main->asyncAfter(kOrderOut, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && !self->model_->expanded() && self->panel_) self->panel_->orderOut();
    });
}

void Island::dismissIsland() {
    auto& model = *model_;
    // The second test catches an island that is still collapsing: `expanded` is already false, but
    // the panel is on screen.
    if (!model.expanded() && !(panel_ && panel_->isVisible())) return;
    model.expanded = false;
    model.visible = false;
    // The stages of hideNow are skipped here, so the sizes and rows are reset at once and the next
    // showing starts from the notch.
    model.width = model.notchWidth();
    model.height = model.notchHeight();
    model.hint = std::nullopt;
    model.keys = {};
    model.text = std::nullopt;
    if (panel_) panel_->orderOut();
}

// The given display comes first, then the first one with a notch, then the one with the key
// window, then the first listed.
Island::Geometry Island::geometry(const std::optional<Display>& display) {
    auto displays = Display::all();
    auto chosen = display;
    if (!chosen) {
        auto notched = std::find_if(displays.begin(), displays.end(),
                                    [](const Display& candidate) { return candidate.safeAreaTop > 0; });
        if (notched != displays.end()) chosen = *notched;
    }
    if (chosen && chosen->safeAreaTop > 0) {
        // The notch is what the areas beside it leave over: 1512 - 663 - 664 = 185.
        double width = chosen->auxiliaryTopLeftArea && chosen->auxiliaryTopRightArea
                           ? chosen->frame.size.width - chosen->auxiliaryTopLeftArea->size.width -
                                 chosen->auxiliaryTopRightArea->size.width
                           : kFallbackNotchWidth;
        return {*chosen, {width, chosen->safeAreaTop}, true};
    }
    if (!chosen) chosen = Display::main();
    if (!chosen && !displays.empty()) chosen = displays.front();
    // Without any display information: a display of no size, and the nominal notch on it.
    auto screen = chosen.value_or(Display{});
    // The gap between the two top edges is taken as the menu bar's height: tops of 900 and 875
    // give 25, while no gap at all gives the minimum of 24.
    double menuBar = std::clamp(Kestrova::Geometry::maxY(screen.frame) - Kestrova::Geometry::maxY(screen.visibleFrame), 24.0, 38.0);
    return {screen, {kNominalNotchWidth, menuBar}, false};
}

void Island::observePlacementChanges() {
    // Reached on repeated showings; the flag keeps a second set of observers from being added.
    if (observing_) return;
    observing_ = true;
    auto main = Platform::Queue::main();
    auto reroute = [weak = weak_from_this()](const Platform::Notification&) {
        if (auto self = weak.lock()) self->rerouteCheck();
    };
    auto& workspace = Platform::NotificationCenter::workspace();
    auto& center = Platform::NotificationCenter::shared();
    workspace.addObserver(Platform::Notifications::applicationActivated, reroute, main);
    workspace.addObserver(Platform::Notifications::activeSpaceChanged, reroute, main);
    center.addObserver(Platform::Notifications::screenParametersChanged, reroute, main);
    // A changed setting merely empties the cache, so a new placement counts from the next showing
    // or check.
    center.addObserver(
        Platform::Notifications::defaultsChanged, [](const Platform::Notification&) { IndicatorRouter::invalidate(); },
        main);
}

// Each notice schedules its own check; they are not coalesced.
void Island::rerouteCheck() {
    IndicatorRouter::invalidate();
    if (!model_->expanded() && !inMenuBar_) return;
    Platform::Queue::main()->asyncAfter(kRerouteDelay, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || (!self->model_->expanded() && !self->inMenuBar_)) return;
        // Emptied a second time because a showing during the delay may have filled the cache
        // before the change had settled.
        IndicatorRouter::invalidate();
        auto target = IndicatorRouter::resolve();
        if (self->currentTarget_ && *self->currentTarget_ == target) return;
        // Goes through show, so the replay is queued like any other request and resolves its
        // target again.
        if (self->lastShow_) self->lastShow_();
    });
}

} // namespace Kestrova
