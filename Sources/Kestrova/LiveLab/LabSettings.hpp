#pragma once
// User settings an experiment changes for its length. What the user had (their own value, or
// that they had none, never the registered default) is kept in "live-settings.json" in the
// support folder until it is put back, so a launch after a quit in the middle of a run puts it
// back too.

#include "Platform/JsonBox.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace Kestrova::LabSettings {

inline constexpr const char* unnamedClipboard = "unnamedClipboard";
inline constexpr const char* fileName = "live-settings.json";

// Sets the key for the object's life, then puts the user's own value back (or removes the key).
class Held {
  public:
    Held(std::string key, nlohmann::json value);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

  private:
    std::string key_;
    std::optional<Platform::JsonBox> saved_;
};

// Puts back what a run that never ended kept; at launch, and before a run holds a setting.
void restoreLeftover();

} // namespace Kestrova::LabSettings
