/*
 * Turns a show request into a line of text and hands it to StandIns::record.
 */
#include "Kestrova/FeedbackWindowController.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

FeedbackWindowController& FeedbackWindowController::shared() {
    return Platform::shared<FeedbackWindowController>();
}

void FeedbackWindowController::show(FeedbackKind kind) {
    // Indexed by the enum's value, so the order must match FeedbackKind: idea is 1 and gives
    // "idea".
    constexpr const char* names[] = {"bug", "idea", "question"};
    StandIns::record(std::string("FeedbackWindowController.show ") + names[static_cast<int>(kind)]);
}

} // namespace Kestrova
