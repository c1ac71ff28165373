/*
 * Builds short version and permission texts, reading the bundle and the system afresh on each
 * call. `summary` is made from the other two, so a change to either format shows up there as well.
 */
#include "Kestrova/Diagnostics.hpp"

#include "Kestrova/Permissions.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/ProcessInfo.hpp"

namespace Kestrova::Diagnostics {

std::string appVersion() {
    auto bundle = Platform::Bundle::main();
    auto text = bundle.infoString("CFBundleShortVersionString").value_or("?");
    // Without a build number the brackets are left out too.
    if (auto build = bundle.infoString("CFBundleVersion")) text += " (" + *build + ")";
    return text;
}

std::string osVersion() {
    auto version = Platform::ProcessInfo::current().operatingSystemVersion();
    return "macOS " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

std::string summary() {
    return "Kestrova " + appVersion() + "\n" + osVersion() + "\npermissions: " + Permissions::diagnostics();
}

} // namespace Kestrova::Diagnostics
