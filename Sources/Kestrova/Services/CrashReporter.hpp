#pragma once
// Crash reports: each crash diagnostic the system hands over from an earlier run becomes one
// "crash_report" statistics event of the service that owns the reporter.

#include "Platform/MetricManager.hpp"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Kestrova {

class Analytics;

class CrashReporter final : public Platform::MetricSubscriber {
  public:
    explicit CrashReporter(std::weak_ptr<Analytics> analytics) : analytics_(std::move(analytics)) {}
    void didReceive(const std::vector<Platform::DiagnosticPayload>& payloads) override;

    // The first `maximum` characters (grapheme clusters) of UTF-8 text; empty when the text is
    // not valid UTF-8. A cut never falls inside a character.
    static std::string prefixCharacters(std::string_view utf8, size_t maximum);
    // The "crash_report" event's own properties; every text in them is valid UTF-8.
    static nlohmann::json properties(const Platform::CrashDiagnostic& diagnostic);

  private:
    std::weak_ptr<Analytics> analytics_;
};

} // namespace Kestrova
