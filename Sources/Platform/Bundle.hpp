#pragma once
// Bundle: the program's application bundle, laid out as <name>.app/Contents/{Info.plist,
// MacOS/<executable>}, and the values of its Info.plist.
//
// `Bundle::main()` is the world's main bundle: in the real program the bundle that holds the
// running executable (its Info.plist read once), or, when the executable lies outside a bundle,
// its own folder with no identifier and no values; a simulation installs the one its scenario
// needs.

#include "Platform/JsonBox.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace Platform {

struct Bundle {
    std::string bundlePath;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> executablePath;
    JsonBox info = JsonBox::object(); // Info.plist as JSON values

    std::optional<std::string> infoString(const std::string& key) const;
    // The path of Contents/Resources/<name>.<ext>; absent when the bundle has no such file.
    std::optional<std::string> resource(const std::string& name, const std::string& ext) const;

    static Bundle main();
    // The bundle at a path; absent when it has no readable Info.plist.
    static std::optional<Bundle> read(const std::string& bundlePath);
};

// Absent: the running executable's own bundle again.
void installMainBundle(std::optional<Bundle> bundle);

} // namespace Platform
