#pragma once
// Vim for fields whose text is out of reach: a mode, a pending operator and a count, with every
// command carried out as the platform's own editing chords posted to the focused application.

#include "Kestrova/Keys/KeyInput.hpp"

#include <cstdint>
#include <string>

namespace Kestrova {

class KeyboardStrategy {
  public:
    enum class Mode { insert, normal, visual };

    Mode mode = Mode::insert;
    std::string pending; // "", "d", "c", "y" or "g"
    std::int64_t count = 0;

    // A chord repeated more often than this is cut short: a count like 99999999999 must not keep
    // the tap thread posting for minutes.
    static constexpr std::int64_t maxRepeats = 10'000;

    // Back to `start` with nothing pending.
    void restart(Mode start);
    // A key-down on the tap thread. True: consumed.
    bool handle(const KeyInput& key);
    // The mode as the indicator shows it: "INSERT", "NORMAL*" or "VISUAL*".
    std::string modeName() const;

  private:
    bool handleCommand(const KsVim::Key& key);
    void handleCharacter(char32_t c);
    void operatorMotion(char32_t motion);
    void clear();
};

} // namespace Kestrova
