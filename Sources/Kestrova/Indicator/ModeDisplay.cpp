/*
 * Turns one publication into calls on the tip, the island, the input source and the mode file, in
 * that order; the optional fields decide which of them are reached.
 */
#include "Kestrova/Indicator/ModeDisplay.hpp"

#include "Kestrova/Indicator/EscTip.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Indicator/ModeFile.hpp"
#include "Kestrova/Keys/InputSourceSwitcher.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

ModeDisplay& ModeDisplay::shared() {
    return Platform::shared<ModeDisplay>();
}

void ModeDisplay::publish(const Publication& shown) {
    if (shown.field) {
        // An absent previous compares unequal to Insert, so a new field brings the tip, while
        // Insert after Insert leaves it untouched.
        if (shown.mode != ShownMode::insert)
            EscTip::shared().hide();
        else if (shown.previous != ShownMode::insert)
            EscTip::shared().show(*shown.field, shown.caret);
    }
    if (shown.hideIsland)
        Island::shared().hide(*shown.hideIsland);
    else
        Island::shared().show(
            {.mode = std::string(islandText(shown.mode)), .detail = shown.detail, .hint = shown.hint});
    if (!shown.context) return;
    auto word = std::string(fileWord(shown.mode));
    InputSourceSwitcher::modeChanged(word);
    ModeFile::write(word, *shown.context);
}

} // namespace Kestrova
