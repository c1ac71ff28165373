/*
 * Tells a Mail message being written from other web areas by counting header fields in the
 * application's focused window, and reads its text for a key with bounded retries. The two
 * same-body tests both compare process ids, but one asks TextMarkers about the element while the
 * other repeats the window walk. No result is kept here between calls, so each walk starts afresh.
 */
#include "Kestrova/TextFields/ComposeBody.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Dispatch.hpp"

#include <array>
#include <deque>
#include <string_view>

namespace Kestrova {

namespace {

constexpr std::string_view mailBundle = "com.apple.mail";
// The To, Cc and Subject fields of a compose window.
constexpr std::array<std::string_view, 2> headerFieldRoles = {"AXTextField", "AXComboBox"};
// What the walk descends into on its way to the header fields.
constexpr std::array<std::string_view, 3> containerRoles = {"AXGroup", "AXScrollArea", "AXSplitGroup"};
// The walk runs on the key path, in a window of someone else's making.
constexpr int composeWalkBudget = 300;
constexpr int headerFieldsOfACompose = 2;

} // namespace

bool ComposeBody::isBody(Platform::Element element, const std::optional<std::string>& bundle) {
    if (bundle != mailBundle || AX::string(element, "AXRole") != "AXWebArea") return false;
    auto pid = AX::pid(element);
    if (!pid) return false;
    auto window = AX::value(Platform::accessibility().application(*pid), "AXFocusedWindow");
    auto* windowElement = window ? window->get<Platform::Element>() : nullptr;
    if (!windowElement || !*windowElement) return false;
    auto children = AX::children(*windowElement);
    std::deque<Platform::Element> queue(children.begin(), children.end());
    int headerFields = 0;
    // The budget counts elements taken from the queue, not depth: 300 taken with one header field
    // found gives false.
    for (int taken = 0; !queue.empty() && taken < composeWalkBudget && headerFields < headerFieldsOfACompose;
         ++taken) {
        auto next = queue.front();
        queue.pop_front();
        auto role = AX::string(next, "AXRole");
        if (TextBridge::contains(headerFieldRoles, role)) {
            ++headerFields;
            continue;
        }
        // Other roles are dropped with everything beneath them, web areas included, so a long
        // message's content does not use up the budget.
        if (!TextBridge::contains(containerRoles, role)) continue;
        auto inside = AX::children(next);
        queue.insert(queue.end(), inside.begin(), inside.end());
    }
    return headerFields >= headerFieldsOfACompose;
}

ComposeBody::KeyRead ComposeBody::readForKey(Platform::Element body, const KsVim::VimEngine& engine) {
    std::optional<TextSnapshot> snapshot;
    // The pause comes before every try but the first, so six failed reads add 5 x 25 = 125 ms to
    // the time the reads themselves take.
    for (int attempt = 0; attempt < 6 && !snapshot; ++attempt) {
        if (attempt > 0) Platform::sleepFor(Platform::milliseconds(25));
        snapshot = TextBridge::read(body);
    }
    if (snapshot) return {snapshot};
    Platform::sleepFor(Platform::milliseconds(25));
    if (engine.mode != KsVim::Mode::insert) {
        // Normal-mode letters must not be typed into the mail.
        Log::write("compose body unreadable, key swallowed");
        return {std::nullopt, true};
    }
    // Insert mode gets a seventh, last read. If that fails too, the snapshot is empty and
    // `swallow` stays false, which tells the caller this case from a swallowed key.
    return {TextBridge::read(body)};
}

bool ComposeBody::sameBody(std::optional<Platform::Element> tracked, Platform::Element now) {
    return tracked && AX::pid(*tracked) == AX::pid(now) && TextMarkers::isCompose(now);
}

bool ComposeBody::sameBodyWalked(Platform::Element tracked, Platform::Element now,
                                 const std::optional<std::string>& bundle) {
    return isBody(now, bundle) && AX::pid(now) == AX::pid(tracked);
}

} // namespace Kestrova
