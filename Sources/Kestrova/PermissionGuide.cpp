/*
 * Turns each request to begin the guide or reset an entry into one line of text handed to
 * StandIns::record, and does nothing else; a begin with no first kind is written with "-".
 */
#include "Kestrova/PermissionGuide.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

namespace {
const char* name(PermissionGuide::Kind kind) {
    return kind == PermissionGuide::Kind::accessibility ? "accessibility" : "inputMonitoring";
}
} // namespace

PermissionGuide& PermissionGuide::shared() {
    return Platform::shared<PermissionGuide>();
}

void PermissionGuide::begin(std::optional<Kind> first) {
    StandIns::record(std::string("PermissionGuide.begin ") + (first ? name(*first) : "-"));
}

void PermissionGuide::resetEntry(Kind kind) {
    StandIns::record(std::string("PermissionGuide.resetEntry ") + name(kind));
}

} // namespace Kestrova
