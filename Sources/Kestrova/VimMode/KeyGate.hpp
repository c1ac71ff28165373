#pragma once
// The gates a key passes before any path of Vim mode sees it: the application must be served,
// the escape modifier sends a plain Esc, and the focus must be in an element whose keys may be
// looked at (not a password field, not the editable shell of a block page).

#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Support/TextStrategy.hpp"
#include "Kestrova/TextFields/LostReason.hpp"
#include "Kestrova/TextFields/Served.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <optional>
#include <set>

namespace Kestrova {

class KeyGate {
  public:
    // A key let in: the application it goes to, its strategy and the focused element.
    struct Admitted {
        Platform::RunningApplication front;
        TextStrategy strategy = TextStrategy::automatic;
        Platform::Element focused;
    };
    struct Verdict {
        enum class Kind { admitted, passes, consumed, lost };
        Kind kind = Kind::passes;
        std::optional<Admitted> admitted;
        // With `lost`, the key passes and the field a mode was shown for is given up for this.
        LostReason lost = LostReason::nonTextKey;
    };

    // On the tap thread, once per key-down. `knownFocused`: the field the keys went to, which has
    // just answered that it still has the focus; the system is then not asked again.
    Verdict admit(const KeyInput& key, std::optional<Platform::Element> knownFocused = std::nullopt);

    // The escape modifier's flag: Esc with it held reaches the application as a plain Esc.
    static std::optional<std::uint64_t> escapeModifier();

  private:
    std::set<int> enhancedPids_; // applications asked once for their full accessibility tree
};

} // namespace Kestrova
