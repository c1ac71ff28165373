#pragma once
// The bridge to the Safari web extension. So far its key check (whether the extension handles keys
// in the focused web page itself) and the extension's state as Safari last reported it. `start`
// and `openSafariExtensionSettings` are stand-ins that record their calls (StandIns.hpp), and
// what Safari answers when asked is set by `setReportedState` until Safari itself is asked.

#include "Platform/Accessibility.hpp"
#include "Platform/Lock.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Kestrova {

class SafariBridge {
  public:
    struct ExtensionState {
        enum class Case { unknown, enabled, disabled, unavailable } state = Case::unknown;
        std::string message; // only for `unavailable`
        bool operator==(const ExtensionState&) const = default;
    };

    static SafariBridge& shared();

    // Main thread, once at launch.
    void start();

    // True only in Safari (or its preview) with `safariEnabled` on and the extension enabled, when
    // the element or one of its nearest 24 ancestors is a web area.
    bool ownsKey(Platform::Element focused, const std::optional<std::string>& bundle);
    // The extension's last known state, as the shell learns it.
    void setExtensionEnabled(bool enabled);
    ExtensionState extensionState();
    // Main thread: asks Safari again; the completion runs on the main thread afterwards.
    void refreshExtensionState(std::function<void()> completion);
    void setReportedState(ExtensionState state);
    void openSafariExtensionSettings();
    // "safari=ext:enabled on:true active:true bookmarks:false container:none", every value read now.
    std::string diagnostics();

  private:
    Platform::Lock lock_;
    ExtensionState extensionState_;
    ExtensionState reported_;
};

} // namespace Kestrova
