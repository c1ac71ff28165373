#include "Kestrova/Onboarding/PermissionGuide.hpp"

#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"
#include "Platform/Process.hpp"

namespace Kestrova {

namespace {
const char* name(PermissionGuide::Kind kind) {
    return kind == PermissionGuide::Kind::accessibility ? "accessibility" : "inputMonitoring";
}
// The privacy database's own names for the two services.
const char* serviceName(PermissionGuide::Kind kind) {
    return kind == PermissionGuide::Kind::accessibility ? "Accessibility" : "ListenEvent";
}
} // namespace

PermissionGuide& PermissionGuide::shared() {
    return Platform::shared<PermissionGuide>();
}

void PermissionGuide::begin(std::optional<Kind> first) {
    StandIns::record(std::string("PermissionGuide.begin ") + (first ? name(*first) : "-"));
}

// The entry really goes: the guide's panel and its step clock are what is still missing.
void PermissionGuide::resetEntry(Kind kind) {
    StandIns::record(std::string("PermissionGuide.resetEntry ") + name(kind));
    auto bundle = Platform::Bundle::main().bundleIdentifier.value_or("");
    if (auto tool = Platform::Process::launch({"/usr/bin/tccutil", {"reset", serviceName(kind), bundle}}))
        tool->waitFor(Platform::seconds(10));
    Log::write(std::string("reset ") + serviceName(kind) + " entry");
}

} // namespace Kestrova
