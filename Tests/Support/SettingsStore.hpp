#pragma once
// The settings as a test writes them: the world's store, by key and in any shape (a wrong one
// included), with the shipped defaults registered. A scenario's world starts with none of them
// and takes them away when it ends, so no test puts a setting back.

#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Defaults.hpp"

namespace Kestrova::Testing {

inline Platform::Defaults& settingsStore() {
    Prefs::shared(); // registers the shipped defaults in this world
    return Platform::Defaults::standard();
}

} // namespace Kestrova::Testing
