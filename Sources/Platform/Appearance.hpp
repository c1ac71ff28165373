#pragma once
// Appearance: the system's light or dark appearance and the user's accent colour. A change comes
// as `Notifications::appearanceChanged` on the main queue, after the new values are in place, as
// the system's effective-appearance notice does. Each world starts light with the blue accent.

#include <optional>

namespace Platform {

struct AccentColor {
    double red = 0, green = 122 / 255.0, blue = 1;
    bool operator==(const AccentColor&) const = default;
};

class Appearance {
  public:
    enum class Mode { Light, Dark };

    static Mode mode();
    static bool isDark() { return mode() == Mode::Dark; }
    static AccentColor accent();

    // The user (or a scenario) changes the appearance or the accent; absent keeps the accent.
    static void change(Mode mode, std::optional<AccentColor> accent = std::nullopt);
};

namespace Notifications {
inline constexpr const char* appearanceChanged = "KSAppearanceChangedNotification";
} // namespace Notifications

} // namespace Platform
