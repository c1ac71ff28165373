#pragma once
// Stand-in: the floating permission guide.
// It records its calls (StandIns.hpp) until the real component is built.

#include <optional>
#include <string>

namespace Kestrova {

class PermissionGuide {
  public:
    enum class Kind { accessibility, inputMonitoring };
    static PermissionGuide& shared();
    void begin(std::optional<Kind> first);
    void resetEntry(Kind kind);
};

} // namespace Kestrova
