/*
 * Tracks a mode and its label while letting every key pass; restart also drops pending keys and
 * the count.
 */
#include "Kestrova/KeyboardStrategy.hpp"

namespace Kestrova {

void KeyboardStrategy::restart(Mode start) {
    mode = start;
    pending.clear();
    count = 0;
}

bool KeyboardStrategy::handle(const KeyInput&) {
    return false;
}

std::string KeyboardStrategy::modeName() const {
    switch (mode) {
    case Mode::insert:
        return "INSERT";
    case Mode::normal:
        return "NORMAL*";
    case Mode::visual:
        return "VISUAL*";
    }
    // Reached only for a value outside the enumerators.
    return "INSERT";
}

} // namespace Kestrova
