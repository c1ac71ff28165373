/*
 * Builds a plain text report of the program's state for diagnosis. summary gathers the versions,
 * permissions, settings, Safari bridge state and frontmost application, one group to a line, with
 * the small helpers here turning values into text. Nothing is cached, so each call reflects the
 * moment it is made.
 */
#include "Kestrova/Services/Diagnostics.hpp"

#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

namespace Kestrova::Diagnostics {

std::string appVersion() {
    auto bundle = Platform::Bundle::main();
    auto text = bundle.infoString("CFBundleShortVersionString").value_or("?");
    // The build number is added only when the bundle has one: version 2.1 with build 340 gives
    // "2.1 (340)", and without a build just "2.1".
    if (auto build = bundle.infoString("CFBundleVersion")) text += " (" + *build + ")";
    return text;
}

std::string osVersion() {
    auto version = Platform::ProcessInfo::current().operatingSystemVersion();
    return "macOS " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

namespace {

// The hardware model name ("Mac14,2"): the size first, then the value into a zeroed buffer.
std::string machine() {
    size_t size = 0;
    if (!Platform::systemValueByName("hw.model", nullptr, size)) return {};
    // At least one byte, so there is a buffer to pass even if the reported size is 0.
    std::vector<char> buffer(std::max<size_t>(size, 1), '\0');
    if (!Platform::systemValueByName("hw.model", buffer.data(), size)) return {};
    // The reported size can include the terminating zero, so the text is cut at the first zero
    // byte.
    std::string bytes(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
    return Platform::toUtf8(Platform::toUtf16(bytes)); // invalid sequences become U+FFFD
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator = ",") {
    std::string text;
    for (size_t index = 0; index < pieces.size(); ++index)
        text += (index ? std::string(separator) : std::string()) + pieces[index];
    return text;
}

// Counts only when every value is text; sorted by identifier, as byte order sorts them.
std::string strategies(const Prefs& prefs) {
    auto dictionary = prefs[Settings::appStrategies];
    if (!dictionary || !dictionary->is_object()) return {};
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto& [bundle, strategy] : dictionary->items()) {
        // One value that is not text voids the whole list instead of leaving out just that entry.
        if (!strategy.is_string()) return {};
        entries.emplace_back(bundle, strategy.get<std::string>());
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> pieces;
    for (auto& [bundle, strategy] : entries) pieces.push_back(bundle + ":" + strategy);
    return joined(pieces);
}

} // namespace

std::string summary() {
    auto frontmost = Platform::workspace().frontmostApplication();
    // Shows "?" both when no application is in front and when the one in front has no bundle
    // identifier.
    auto front = frontmost && frontmost->bundleIdentifier ? *frontmost->bundleIdentifier : "?";
    auto& prefs = Prefs::shared();
    auto ignored = prefs[Settings::ignoredBundles].value_or(std::vector<std::string>{});
    // Sorts a local copy for a stable order in the report; the stored setting keeps its own order.
    std::sort(ignored.begin(), ignored.end());
    auto info = Platform::ProcessInfo::current();
    std::vector<std::string> lines = {
        "Kestrova " + appVersion(),
        info.operatingSystemVersionString() + ", " + machine(),
        "trusted=" + boolean(Permissions::trusted()) + " inputMonitoring=" +
            boolean(Permissions::listenPreflight()) + " tapRunning=" + boolean(Permissions::engineRunning()),
        "vim=" + boolean(prefs[Settings::vimEnabled]) +
            " click=" + prefs[Settings::clickShortcut].value_or("") +
            " scroll=" + prefs[Settings::scrollShortcut].value_or(""),
        "strategies=" + strategies(prefs),
        "ignored=" + joined(ignored),
        SafariBridge::shared().diagnostics(),
        "frontmost=" + front,
    };
    // Joined with line breaks, so the last line has none after it.
    return joined(lines, "\n");
}

} // namespace Kestrova::Diagnostics
