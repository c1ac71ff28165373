#include "Kestrova/Services/Permissions.hpp"

#include "Platform/Components.hpp"

#include "Kestrova/Keys/KeyTap.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Events.hpp"

namespace Kestrova {

using Platform::AXError;

bool Permissions::trusted() {
    return Platform::accessibility().isProcessTrusted();
}

bool Permissions::accessibilityBlocked() {
    auto& ax = Platform::accessibility();
    auto systemWide = ax.systemWide();
    ax.setMessagingTimeout(systemWide, 0.2);
    Platform::AXValue ignored;
    // Only the API-disabled answer means the grant is unusable: a slow or hung frontmost
    // application times out, which says nothing about the grant.
    return ax.copyAttribute(systemWide, "AXFocusedApplication", ignored) == AXError::APIDisabled;
}

bool Permissions::listenPreflight() {
    return Platform::events().preflightListenAccess();
}

bool Permissions::engineRunning() {
    // Asking must not make the engine (and start its focus watcher) before the launch does.
    return KeyTap::anyRunning();
}

bool Permissions::tapWorks() {
    auto tap = Platform::events().createTap(
        Platform::TapLocation::Session, Platform::TapPlacement::HeadInsert, Platform::TapOptions::ListenOnly,
        Platform::eventMask(Platform::EventType::KeyDown),
        [](Platform::EventType, Platform::Event& event) -> std::optional<Platform::Event> { return event; });
    if (!tap) return false;
    tap->invalidate(); // never added to a run loop: its only use was being made
    return true;
}

bool Permissions::accessibility() {
    return trusted() && !accessibilityBlocked();
}

bool Permissions::inputMonitoring() {
    return listenPreflight() && (engineRunning() || tapWorks());
}

bool Permissions::allGranted() {
    return accessibility() && inputMonitoring();
}

bool Permissions::needsRestart() {
    if (trusted() && accessibilityBlocked()) return true;
    return listenPreflight() && !engineRunning() && !tapWorks();
}

std::string Permissions::diagnostics() {
    struct Signal {
        const char* key;
        bool (*read)();
    };
    // Every signal is read, in this order, whatever the others answered.
    static constexpr Signal kSignals[] = {
        {"axTrusted", trusted},           {"axBlocked", accessibilityBlocked}, {"listenPreflight", listenPreflight},
        {"tapWorks", tapWorks},           {"engineRunning", engineRunning},
    };
    std::string line;
    for (auto& signal : kSignals) {
        if (!line.empty()) line += ' ';
        line += signal.key;
        line += signal.read() ? "=true" : "=false";
    }
    return line;
}

} // namespace Kestrova
