/*
 * Keeps a count of feature uses for the current day in the defaults, as one record of a date and a
 * map of counts. use() hands each event to a serial queue, where count() checks canSend(), reads
 * the record, adds one and writes it back; running there keeps two updates from overlapping.
 * start(), track(), permissions() and flushAtExit() only record that they were called.
 */
#include "Kestrova/Analytics.hpp"

#include "Kestrova/AX.hpp"
#include "Kestrova/Prefs.hpp"
#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"
#include "Platform/Time.hpp"

#include <array>
#include <cstdlib>
#include <ctime>

namespace Kestrova {

namespace {

// Development builds and builds under another identifier never collect.
constexpr std::string_view releaseBundle = Platform::Defaults::standardDomain;

// Indexed by the numeric value of Feature, so the order must follow the enum; the names are also
// the keys of the stored counts.
constexpr std::array<std::string_view, 5> featureNames = {"edit", "click", "clickAction", "scroll", "safari"};

// yyyy-MM-dd in the user's time zone.
std::string today() {
    auto now = std::chrono::system_clock::to_time_t(Platform::WallClock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// One value that is not an integer rejects the whole map, so count() starts the day again from
// zero instead of failing on the conversion.
bool countsAreWhole(const nlohmann::json& counts) {
    if (!counts.is_object()) return false;
    for (auto& [_, value] : counts.items())
        if (!value.is_number_integer()) return false;
    return true;
}

} // namespace

std::string_view Analytics::rawValue(Feature feature) {
    return featureNames[static_cast<std::size_t>(feature)];
}

Analytics& Analytics::shared() {
    return Platform::shared<Analytics>();
}

bool Analytics::canSend() const {
    auto own = AX::runningApplication(Platform::workspace().currentPid());
    if (!own || own->bundleIdentifier != std::string(releaseBundle)) return false;
    if (std::getenv("KESTROVA_NO_ANALYTICS")) return false;
    return Prefs::shared().d.boolean("analyticsEnabled");
}

void Analytics::use(Feature feature) {
    queue_->async([weak = weak_from_this(), feature] {
        if (auto self = weak.lock()) self->count(feature);
    });
}

void Analytics::count(Feature feature) {
    if (!canSend()) return;
    auto& defaults = Prefs::shared().d;
    auto day = today();
    nlohmann::json counts = nlohmann::json::object();
    // A record from another day is not carried over: the new one replaces it. With {"edit": 3}
    // stored for today, an edit writes 4, while a first click adds "click": 1.
    if (auto record = defaults.dictionary("analytics.today")) {
        auto date = record->find("date");
        auto stored = record->find("counts");
        if (date != record->end() && *date == day && stored != record->end() && countsAreWhole(*stored))
            counts = *stored;
    }
    auto name = std::string(rawValue(feature));
    counts[name] = counts.value(name, 0) + 1;
    defaults.set("analytics.today", {{"date", day}, {"counts", counts}});
}

void Analytics::start() {
    StandIns::record("Analytics.start");
}

void Analytics::track(const std::string& event) {
    StandIns::record("Analytics.track " + event);
}

void Analytics::permissions(bool accessibility, bool inputMonitoring) {
    StandIns::record(std::string("Analytics.permissions accessibility=") + (accessibility ? "true" : "false") +
                     " inputMonitoring=" + (inputMonitoring ? "true" : "false"));
}

void Analytics::flushAtExit() {
    StandIns::record("Analytics.flushAtExit");
}

} // namespace Kestrova
