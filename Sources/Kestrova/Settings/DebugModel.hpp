#pragma once
// The state behind the hidden Debug pane: every 1.5 s it copies raw signals of the other parts
// into plain fields (the last application the user worked in, the engine's last route, the
// permission probes, the Safari link and the extension's use record, the statistics queue,
// whether a live-lab job runs), and it carries the pane's two writes (an application's engine and
// an upload of the statistics queue now). Observers are told before every write of a field, equal
// values too. One model belongs to one pane and lives as long as it; work answered later holds the
// model weakly and does nothing once it is gone. Main thread only.
//
// A process-wide watcher, started once per world at launch, remembers the last regular
// application other than this one that became active, so the pane can name it however late it is
// opened.

#include "Kestrova/Safari/SafariShared.hpp"
#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Support/Observers.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Workspace.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {
class Timer;
}

namespace Kestrova {

class DebugModel : public std::enable_shared_from_this<DebugModel> {
  public:
    static constexpr Platform::Duration kRefreshInterval = Platform::milliseconds(1500);

    struct AppRef {
        std::string id;   // the bundle identifier
        std::string name; // the localized name, else the identifier
        Platform::Icon icon; // its bundle's, else an empty one
        bool operator==(const AppRef&) const = default;
    };
    using Signal = std::pair<std::string, std::string>; // title, value

    // Watches, refreshes once and starts its timer.
    static std::shared_ptr<DebugModel> make();
    ~DebugModel();
    DebugModel(const DebugModel&) = delete;
    DebugModel& operator=(const DebugModel&) = delete;

    // Once per world; later calls do nothing.
    static void startWatching();
    // Gathers every signal again.
    void refresh();
    // Stores the engine of one application (`appStrategies`) and keeps `ignoredBundles` in step:
    // in it exactly when the engine is "off".
    void setStrategy(const std::string& bundleID, const std::string& strategy);
    // Uploads the statistics queue now; `flushing` until the service answers.
    void flushAnalytics();

    // One diagnostics line ("key=value key:value …") as titled rows, in its order; pieces
    // without "=" or ":" give none.
    static std::vector<Signal> pairs(std::string_view text);
    // Signal keys to row titles (the ten the pane knows).
    static const std::map<std::string, std::string, std::less<>>& titles();

    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> willChange) {
        return observers_.add(std::move(willChange));
    }

    const std::optional<AppRef>& lastApp() const { return lastApp_; }
    const std::optional<EngineRoute>& route() const { return route_; }
    const std::vector<Signal>& permissionSignals() const { return permissionSignals_; }
    const std::vector<Signal>& safariSignals() const { return safariSignals_; }
    const std::optional<SafariShared::Usage>& safariUsage() const { return safariUsage_; }
    const std::optional<Analytics::DebugInfo>& analytics() const { return analytics_; }
    bool flushing() const { return flushing_; }
    bool liveRunning() const { return liveRunning_; }

    DebugModel(); // use `make`

  private:
    template <class Field> void write(Field& field, Field value) {
        observers_.notify();
        field = std::move(value);
    }

    Observers observers_;
    std::optional<AppRef> lastApp_;
    std::optional<EngineRoute> route_;
    std::vector<Signal> permissionSignals_, safariSignals_;
    std::optional<SafariShared::Usage> safariUsage_;
    std::optional<Analytics::DebugInfo> analytics_;
    bool flushing_ = false;
    bool liveRunning_ = false;
    std::unique_ptr<Platform::Timer> timer_; // ends with the model
};

} // namespace Kestrova
