#pragma once
// MetricManager: crash diagnostics of earlier runs, delivered to subscribers in a later run.
//
// On this machine a fatal-signal catcher (SIGSEGV, SIGBUS, SIGILL, SIGFPE) installed at launch
// writes the signal and the raw frame addresses with write(2) to a file opened beforehand in the
// diagnostics folder, then re-raises the signal with its default action. The next run takes the
// earlier runs' files as it installs its own catcher, whether or not it will send anything: it
// removes them all and keeps the newest crashes (at most `kCrashReportsKept`), which a subscriber
// added in that run receives once, on a background queue; a run that adds none drops them. A
// simulation delivers the payloads its scenario injects instead.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct CrashDiagnostic {
    std::optional<long long> signal;
    std::optional<long long> exceptionType;
    std::optional<long long> exceptionCode;
    std::optional<std::string> terminationReason;
    std::string applicationVersion;
    std::string callStackTree; // the call-stack tree's JSON representation, as bytes
};

struct DiagnosticPayload {
    std::vector<CrashDiagnostic> crashDiagnostics;
};

class MetricSubscriber {
  public:
    virtual ~MetricSubscriber() = default;
    // On a background thread.
    virtual void didReceive(const std::vector<DiagnosticPayload>& payloads) = 0;
};

class MetricManager {
  public:
    virtual ~MetricManager() = default;
    // Reports of earlier runs are looked for in `folder`; this run's go there too, if it crashes.
    virtual void installCrashCatcher(const std::string& folder, const std::string& applicationVersion) = 0;
    // Held weakly. Waiting diagnostics go to it on a background queue.
    virtual void add(std::shared_ptr<MetricSubscriber> subscriber) = 0;
};

MetricManager& metricManager();
void installMetricManager(std::shared_ptr<MetricManager> implementation);

// How many crashes of earlier runs one run keeps for its subscriber, the newest.
inline constexpr std::size_t kCrashReportsKept = 5;

// Earlier runs' report files in `folder` as one payload, oldest crash first (absent when none
// crashed); at most the newest `kCrashReportsKept` are kept. Every report file is removed but
// `exceptFile` (the running process's own) and those of processes still running, whose catchers
// still write to them. A link there is removed unread, with one report line; a file larger than
// a report can be is removed unread.
std::optional<DiagnosticPayload> collectCrashReports(const std::string& folder, const std::string& exceptFile = {});
// One report file's text as a diagnostic; absent when it records no crash. Its version text is
// made valid UTF-8 and its frames are bounded.
std::optional<CrashDiagnostic> parseCrashReport(std::string_view text);

} // namespace Platform
