#pragma once
// User settings an experiment changes for its length. What the user had (their own value, or
// that they had none, never the registered default) is kept in "live-settings.json" in the
// support folder until it is put back, so a launch after a quit in the middle of a run puts it
// back too.

#include "Platform/JsonBox.hpp"

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova::LabSettings {

inline constexpr const char* unnamedClipboard = "unnamedClipboard";
inline constexpr const char* vimEnabled = "vimEnabled";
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

// Keeps what the user has under these keys (a value of any type, or none) and puts exactly that
// back when it goes, however the experiment ends, an exception included: a key that was absent is
// removed again. The experiment writes the keys as it likes meanwhile.
class Kept {
  public:
    explicit Kept(std::initializer_list<std::string> keys);
    ~Kept();
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<Platform::JsonBox>>> saved_;
};

// Puts back what a run that never ended kept; at launch, and before a run holds a setting.
void restoreLeftover();

} // namespace Kestrova::LabSettings
