#pragma once
// The bridge to the Safari web extension. So far only its key check: whether the extension handles
// keys in the focused web page itself. The extension's state is unknown (off) until the shell
// reads it. `start` is a stand-in that records its call (StandIns.hpp).

#include "Platform/Accessibility.hpp"
#include "Platform/Lock.hpp"

#include <optional>
#include <string>

namespace Kestrova {

class SafariBridge {
  public:
    static SafariBridge& shared();

    // Main thread, once at launch.
    void start();

    // True only in Safari (or its preview) with `safariEnabled` on and the extension enabled, when
    // the element or one of its nearest 24 ancestors is a web area.
    bool ownsKey(Platform::Element focused, const std::optional<std::string>& bundle);
    // The extension's last known state, as the shell learns it.
    void setExtensionEnabled(bool enabled);

  private:
    Platform::Lock lock_;
    bool extensionEnabled_ = false;
};

} // namespace Kestrova
