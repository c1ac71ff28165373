#pragma once
// The settings store: registers the shipped defaults once per process and offers the derived
// readers several subsystems share. Nothing is cached; every reader reads the defaults at the
// moment it needs a value.

#include "Kestrova/Support/Settings.hpp"
#include "Platform/Defaults.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
    // A typed view of any store; only `shared()` registers the shipped defaults.
    explicit Prefs(Platform::Defaults& store) : store_(store) {}

    // A read answers `bool`, `long long` or `double` as they are, and an optional otherwise (absent
    // when nothing of the setting's shape is stored or registered); a write takes the same shape.
    template <class T> Settings::Read<T> operator[](Setting<T> setting) const;
    template <class T> void set(Setting<T> setting, std::type_identity_t<Settings::Written<T>> value);
    void set(Setting<bool>, const char*) = delete;
    template <class T> void remove(Setting<T> setting);
    // What is stored, whatever its shape, for a reader that tells a wrong shape from an absent one.
    template <class T> std::optional<nlohmann::json> stored(Setting<T> setting) const;

    // The registered keys and defaults, in registration order.
    static const nlohmann::ordered_json& registeredDefaults();

    // Label characters of Click mode: lower-cased letters and numbers of `hintAlphabet`, each once.
    std::vector<std::string> hintAlphabet() const;
    // The text strategy configured for an application: "auto" unless `appStrategies` says otherwise.
    std::string strategy(std::optional<std::string_view> bundle) const;
    static Color color(std::string_view hex);
    static Color systemYellow();

  private:
    Platform::Defaults& store_;
};

} // namespace Kestrova
