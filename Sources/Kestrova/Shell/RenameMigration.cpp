#include "Kestrova/Shell/RenameMigration.hpp"

#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileManager.hpp"
#include "Platform/Files.hpp"

#include <nlohmann/json.hpp>

namespace Kestrova::RenameMigration {

namespace Files = Platform::Files;

void run() {
    auto& current = Platform::Defaults::standard();
    auto prefs = Prefs(current);
    if (prefs[Settings::migratedFromBrisvane]) return;

    // The user's own values only: registered defaults say nothing about what the user set, and
    // a key the user never set must still take the former value.
    auto own = current.persistentValues();
    auto former = Platform::Defaults::domain(BuildSettings::formerBundleIdentifier).persistentValues();
    for (auto& [key, value] : former.items()) {
        if (key.starts_with("NS") || own.contains(key)) continue;
        current.set(key, value);
    }

    // Named here rather than through the support folder's accessor, which would make the
    // current folder and so stop the move.
    auto support = Files::join(Files::home(), "Library/Application Support");
    auto formerFolder = Files::join(support, BuildSettings::formerSupportFolderName);
    auto currentFolder = Files::join(support, "Kestrova");
    if (Files::isDirectory(formerFolder) && !Files::exists(currentFolder)) {
        std::string ignored;
        Platform::fileManager().moveItem(formerFolder, currentFolder, ignored);
    }

    prefs.set(Settings::migratedFromBrisvane, true);
}

} // namespace Kestrova::RenameMigration
