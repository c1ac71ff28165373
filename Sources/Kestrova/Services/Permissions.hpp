#pragma once
// Whether the two grants the program needs are usable right now, not only switched on:
// Accessibility (reading and writing other applications' elements) and Input Monitoring (the
// session event tap). Every member repeats its system calls on each read; nothing is cached.

#include <string>

namespace Kestrova {

struct Permissions {
    // Trusted, and the system-wide accessibility probe is not refused.
    static bool accessibility();
    // Listen access, and the engine's tap runs or a test tap can be made.
    static bool inputMonitoring();
    // A listen-only test tap can be made right now.
    static bool tapWorks();
    static bool allGranted();
    // A grant is switched on, but only a new process can use it.
    static bool needsRestart();
    // "axTrusted=… axBlocked=… listenPreflight=… tapWorks=… engineRunning=…", every signal read.
    static std::string diagnostics();

    // The raw signals.
    static bool trusted();
    static bool accessibilityBlocked(); // waits at most 0.2 s
    static bool listenPreflight();
    static bool engineRunning();
};

} // namespace Kestrova
