#pragma once
// Selects the input source named in `normalInputSource` while a Vim mode is shown and gives the
// user's own source back on the return to Insert.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kestrova {

class InputSourceSwitcher {
  public:
    // Any publishing thread; the switching itself happens later on the main queue.
    static void modeChanged(const std::string& mode);
    static std::optional<std::string> currentID();
    // (identifier, localized name) of every enabled keyboard input source, in the system's order.
    static std::vector<std::pair<std::string, std::string>> enabledLayouts();

    // The mode group last seen ("vim" or "insert") and the source to give back; for tests.
    static std::string lastModeForTesting();
    static std::optional<std::string> originalForTesting();
    static void resetForTesting();

  private:
    static void select(const std::string& identifier);
};

} // namespace Kestrova
