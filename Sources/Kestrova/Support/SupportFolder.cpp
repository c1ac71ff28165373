#include "Kestrova/Support/SupportFolder.hpp"

#include "Platform/Files.hpp"

namespace Kestrova::SupportFolder {

const std::string& path() {
    static const std::string folder = [] {
        auto path = Platform::Files::join(Platform::Files::home(), "Library/Application Support/Kestrova");
        Platform::Files::createDirectories(path);
        return path;
    }();
    return folder;
}

} // namespace Kestrova::SupportFolder
