#pragma once
// Vim for fields whose text is out of reach: a mode, a pending operator and a count, with every
// command carried out as the platform's own editing chords posted to the focused application.

#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Keys/PendingCount.hpp"

#include <cstdint>
#include <string>

namespace Kestrova {

// The count and the pending prefix: none, d, c, y or g.
class KeyboardStrategy : public PendingCount {
  public:
    enum class Mode { insert, normal, visual };

    Mode mode = Mode::insert;

    // A chord repeated more often than this is cut short: a count like 99999999999 must not keep
    // the tap thread posting for minutes.
    static constexpr std::int64_t maxRepeats = 10'000;

    // Back to `start` with nothing pending.
    void restart(Mode start);
    // A key-down on the tap thread. True: consumed.
    bool handle(const KeyInput& key);
    // The mode as the indicator shows it: Insert, or Normal or Visual on the keys.
    ShownMode shownMode() const;

  private:
    bool handleCommand(const KsVim::Key& key);
    void handleCharacter(char32_t c);
    void operatorMotion(char32_t motion);
};

} // namespace Kestrova
