#pragma once
// The settings store: registers the shipped defaults once per process and offers the derived
// readers several subsystems share. Nothing is cached; every reader reads the defaults at the
// moment it needs a value.

#include "Platform/Defaults.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

struct Color {
    // A pattern colour has no RGB components at all.
    enum class Space { CalibratedRGB, SystemYellow, Pattern };
    double red = 0, green = 0, blue = 0, alpha = 1;
    Space space = Space::CalibratedRGB;
    bool operator==(const Color&) const = default;
};

// "#RRGGBB" in device RGB, each component × 255 rounded half away from zero; alpha is dropped and a
// colour without RGB components reads as black.
std::string hexString(const Color& color);

class Prefs {
  public:
    static Prefs& shared();

    // The registered keys and defaults, in registration order.
    static const nlohmann::ordered_json& registeredDefaults();

    // Label characters of Click mode: lower-cased letters and numbers of `hintAlphabet`, each once.
    std::vector<std::string> hintAlphabet() const;
    // The text strategy configured for an application: "auto" unless `appStrategies` says otherwise.
    std::string strategy(std::optional<std::string_view> bundle) const;
    static Color color(std::string_view hex);
    static Color systemYellow();

    Platform::Defaults& d;

  private:
    Prefs();
};

} // namespace Kestrova
