#pragma once
// Stand-in: the keyboard strategy for fields that do not report their text. It keeps its mode,
// pending keys and count, but turns no key into posted chords yet: every key passes.

#include "Kestrova/KeyInput.hpp"

#include <string>

namespace Kestrova {

class KeyboardStrategy {
  public:
    enum class Mode { insert, normal, visual };

    Mode mode = Mode::insert;
    std::string pending;
    int count = 0;

    // Back to `mode` with nothing pending.
    void restart(Mode start);
    // True: consumed.
    bool handle(const KeyInput& key);
    // The mode as the indicator shows it: "INSERT", "NORMAL*" or "VISUAL*".
    std::string modeName() const;
};

} // namespace Kestrova
