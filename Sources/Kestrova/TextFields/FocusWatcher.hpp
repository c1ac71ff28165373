#pragma once
// The focus watcher and the focus monitor. From 0.5 s after `start`, every 0.12 s and at once on
// an application switch, the watcher raises the indicator when the focus arrives in a field Vim
// mode serves and takes it down when the focus leaves. Once a key has shown a mode for a field,
// the monitor guards that field every 0.25 s instead, and notes why it was lost. The notes wait
// for the next key, which takes them (`takeNotice`).

#include "Kestrova/Indicator/ModeDisplay.hpp"
#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Support/TextStrategy.hpp"
#include "Kestrova/TextFields/BlockPageTrack.hpp"
#include "Kestrova/TextFields/LostReason.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/NotificationCenter.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

class FocusWatcher : public std::enable_shared_from_this<FocusWatcher> {
  public:
    FocusWatcher(ModeDisplay& display, std::shared_ptr<const BlockPageTrack> blocks);
    FocusWatcher(const FocusWatcher&) = delete;
    FocusWatcher& operator=(const FocusWatcher&) = delete;

    // Starts the watcher; once.
    void start();
    // One watcher decision, on the watcher's queue.
    void tick();
    // One decision of the monitor, on its queue.
    void checkFocus();

    // Whether Vim mode serves the element (the watcher's test).
    static bool isVimField(Platform::Element element, TextStrategy strategy);
    // Whether a menu of the frontmost application, or another process's pop-up menu, is open.
    static bool menuOpen(int frontPid);

    // The key path's side. What the watcher noted since the last key: why the field was lost,
    // and for a new field, which one.
    struct Notice {
        std::optional<LostReason> lost;
        std::optional<Platform::Element> arrivedIn;
    };
    Notice takeNotice();
    bool menuIsOpen() const;
    void setLostReason(LostReason reason);
    void setMenuIsOpen(bool open);
    // A key showed `mode` with `detail` for `field`: the watcher keeps them for raising the
    // island again, and the monitor guards the field. Answers the mode shown before.
    ShownMode noteShown(ShownMode mode, const std::string& detail);
    void startMonitor(Platform::Element field);
    void stopMonitor();

  private:
    void hide(LostReason reason, bool debounce);
    void loseMonitored(LostReason reason);

    ModeDisplay& display_;
    const std::shared_ptr<const BlockPageTrack> blocks_;

    // Shared with the key path: never held across the indicator or an accessibility call.
    mutable Platform::Lock lock_;
    std::optional<LostReason> lostReason_;
    std::optional<Platform::Element> newFieldElement_; // the field a waiting newField is about
    bool menuIsOpen_ = false;
    ShownMode lastShownMode_ = ShownMode::insert;
    std::string lastShownDetail_;
    std::optional<Platform::Element> monitored_;
    std::unique_ptr<Platform::Timer> monitor_;
    std::optional<Platform::ObserverToken> activationObserver_;
    const std::shared_ptr<Platform::Queue> monitorQueue_ = Platform::Queue::serial("kestrova.focusmonitor");

    // Touched only on the watcher's queue.
    const std::shared_ptr<Platform::Queue> watchQueue_ = Platform::Queue::serial("kestrova.focuswatch");
    std::unique_ptr<Platform::Timer> watcher_;
    std::vector<Platform::ObserverToken> watchObservers_;
    int watchMisses_ = 0;
    std::optional<Platform::Element> watchedElement_;
    int slowTicks_ = 0;
};

} // namespace Kestrova
