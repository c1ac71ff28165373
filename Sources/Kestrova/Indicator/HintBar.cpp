/*
 * Forwards a state report to the island as an indicator request and keeps no state of its own.
 */
#include "Kestrova/Indicator/HintBar.hpp"

#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

HintBar& HintBar::shared() {
    return Platform::shared<HintBar>();
}

void HintBar::show(const HintBarContent& content) {
    if (!Prefs::shared()[Settings::showHintBar]) {
        Island::shared().hide("requested");
        return;
    }
    // The keys count as given even when the list is empty, so the island takes its line from the
    // search text alone.
    Island::shared().show({.mode = content.mode,
                           .status = content.status,
                           .keys = content.keys,
                           .text = content.searchQuery,
                           .matchCount = content.matchCount});
}

} // namespace Kestrova
