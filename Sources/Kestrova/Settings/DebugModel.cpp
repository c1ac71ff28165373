/*
 * Gathers diagnostics from the engine, permissions, Safari link and analytics into fields that a
 * pane can show. A repeating timer drives the refresh, which writes most fields at once and the
 * analytics field when its callback answers. The last active application comes from a watcher
 * shared by all models, so it must be started before the application of interest becomes active.
 * Engine choices go the other way, into the preferences, followed by a notice to the observers.
 */
#include "Kestrova/Settings/DebugModel.hpp"

#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/NotificationCenter.hpp"

#include <nlohmann/json.hpp>

#include <set>

namespace Kestrova {

namespace {

// The world's watcher of the active application: its observation is never removed, and goes with
// the world's notification centre.
struct Watcher {
    // Set once and not cleared here, so the observer is added a single time.
    bool watching = false;
    // Stays empty until another regular application has been seen in front.
    std::optional<Platform::RunningApplication> lastActive;
};

// A regular application of another bundle than ours (two absent identifiers are the same one).
bool isOtherRegular(const Platform::RunningApplication& app) {
    return app.activationPolicy == Platform::ActivationPolicy::Regular &&
           app.bundleIdentifier != Platform::Bundle::main().bundleIdentifier;
}

// Absent when the process has already quit.
std::optional<Platform::RunningApplication> runningWithPid(int pid) {
    for (auto& app : Platform::workspace().runningApplications())
        if (app.pid == pid) return app;
    return std::nullopt;
}

// Erases every occurrence and puts nothing in its place. The search resumes at the erased
// position, so adjacent occurrences go too. The argument must not be empty: an empty match erases
// nothing and the loop would not advance.
void replaceAll(std::string& text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

} // namespace

const std::map<std::string, std::string, std::less<>>& DebugModel::titles() {
    static const std::map<std::string, std::string, std::less<>> kTitles{
        {"axTrusted", "Accessibility granted"},
        {"axBlocked", "Accessibility blocked for this process"},
        {"listenPreflight", "Input Monitoring granted"},
        {"tapWorks", "Event tap can be created"},
        {"engineRunning", "Event tap running"},
        {"ext", "Extension in Safari"},
        {"on", "Switched on in Kestrova"},
        {"active", "Handles keys now"},
        {"bookmarks", "Bookmark search"},
        {"container", "App Group folder"},
    };
    return kTitles;
}

// "axTrusted=1 foo:2" gives "Accessibility granted" with "1", then "foo" with "2": a key without a
// title is shown as itself.
std::vector<DebugModel::Signal> DebugModel::pairs(std::string_view text) {
    std::vector<Signal> rows;
    size_t start = 0;
    // The start may equal the size, which yields one last empty piece; the next start is then past
    // the end and stops the loop. Doubled spaces also yield empty pieces, which are skipped.
    while (start <= text.size()) {
        auto end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        auto piece = text.substr(start, end - start);
        start = end + 1;
        // Only the first separator splits, so "a=b:c" has the key "a" and the value "b:c".
        auto separator = piece.find_first_of("=:");
        if (piece.empty() || separator == std::string_view::npos) continue;
        auto key = piece.substr(0, separator);
        auto found = titles().find(key);
        rows.emplace_back(found != titles().end() ? found->second : std::string(key),
                          std::string(piece.substr(separator + 1)));
    }
    return rows;
}

void DebugModel::startWatching() {
    auto& watcher = Platform::shared<Watcher>();
    if (watcher.watching) return;
    watcher.watching = true;
    // The observer hears only of later activations, so the application in front now is taken here.
    if (auto front = Platform::workspace().frontmostApplication(); front && isOtherRegular(*front))
        watcher.lastActive = front;
    // Workspace notices arrive on the main thread; the watcher ends with its world.
    Platform::NotificationCenter::workspace().addObserver(
        Platform::Notifications::applicationActivated, [](const Platform::Notification& notice) {
            auto& info = *notice.userInfo;
            if (!info.is_object() || !info.contains("pid") || !info["pid"].is_number_integer()) return;
            // The notice is used only for its pid. If that process is gone, or is this
            // application, the earlier lastActive stays.
            auto app = runningWithPid(info["pid"].get<int>());
            if (!app || !isOtherRegular(*app)) return;
            Platform::shared<Watcher>().lastActive = std::move(app);
        });
}

// The refresh has to wait until a shared pointer owns the model, because its weak_from_this would
// be empty in the constructor. It runs before the timer starts, so the model is returned with its
// signals already read once. The timer holds the model weakly and does not keep it alive.
std::shared_ptr<DebugModel> DebugModel::make() {
    auto model = std::make_shared<DebugModel>();
    startWatching();
    model->refresh();
    std::weak_ptr<DebugModel> weak = model;
    model->timer_ = Platform::Timer::repeating(Platform::Queue::main(), kRefreshInterval, kRefreshInterval, [weak] {
        if (auto self = weak.lock()) self->refresh();
    });
    return model;
}

// Both are defined here because the header only forward-declares the timer, and deleting it
// through the unique pointer needs the full type.
DebugModel::DebugModel() = default;
DebugModel::~DebugModel() = default;

void DebugModel::refresh() {
    // An application already shown keeps its first name and icon.
    if (auto& active = Platform::shared<Watcher>().lastActive; active && active->bundleIdentifier) {
        auto& id = *active->bundleIdentifier;
        if (!lastApp_ || lastApp_->id != id) {
            auto& workspace = Platform::workspace();
            AppRef app{id, active->localizedName.value_or(id),
                       active->bundleURL ? workspace.iconForFile(*active->bundleURL) : Platform::Icon{}};
            // Wrapped in an optional so that both arguments of write deduce the same field type.
            write(lastApp_, std::optional(std::move(app)));
        }
    }
    write(route_, EngineRoute::last());
    write(permissionSignals_, pairs(Permissions::diagnostics()));
    auto safari = SafariBridge::shared().diagnostics();
    // A piece such as "safari=ext:1" would otherwise split at the first separator and be keyed
    // "safari"; without the prefix its key is "ext" and finds its title.
    replaceAll(safari, "safari=");
    write(safariSignals_, pairs(safari));
    write(safariUsage_, SafariShared::read<SafariShared::Usage>(SafariShared::usageFile));
    write(liveRunning_, LiveLab::shared().running.load());
    std::weak_ptr<DebugModel> weak = weak_from_this();
    // Until the answer comes, the field keeps the value of the previous refresh.
    Analytics::shared().debugInfo([weak](Analytics::DebugInfo info) {
        if (auto self = weak.lock()) self->write(self->analytics_, std::optional(std::move(info)));
    });
}

void DebugModel::setStrategy(const std::string& bundleID, const std::string& strategy) {
    auto& prefs = Prefs::shared();
    auto stored = prefs[Settings::appStrategies];
    nlohmann::json strategies = nlohmann::json::object();
    // The stored engines are kept only if they form an object whose values are all strings.
    // Otherwise the map starts empty and holds just the new entry.
    bool strings = stored && stored->is_object();
    if (strings)
        for (auto& [key, value] : stored->items())
            if (!value.is_string()) strings = false;
    if (strings) strategies = *stored;
    strategies[bundleID] = strategy;
    prefs.set(Settings::appStrategies, strategies);

    auto listed = prefs[Settings::ignoredBundles].value_or(Settings::Strings{});
    // The set drops duplicates and sorts: with "b", "a", "a" stored, switching "c" off stores "a",
    // "b", "c".
    std::set<std::string> ignored(listed.begin(), listed.end());
    if (strategy == "off")
        ignored.insert(bundleID);
    else
        ignored.erase(bundleID);
    prefs.set(Settings::ignoredBundles, Settings::Strings(ignored.begin(), ignored.end()));
    // No field goes through write here, so the notice is sent by hand, after both preferences are
    // stored.
    observers_.notify();
}

void DebugModel::flushAnalytics() {
    write(flushing_, true);
    std::weak_ptr<DebugModel> weak = weak_from_this();
    Analytics::shared().flushNow([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->write(self->flushing_, false);
        // Gathers again so that the pane shows the queue as it is after the upload.
        self->refresh();
    });
}

} // namespace Kestrova
