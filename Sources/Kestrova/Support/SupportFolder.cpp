#include "Kestrova/Support/SupportFolder.hpp"

#include "Platform/Components.hpp"
#include "Platform/Files.hpp"

namespace Kestrova::SupportFolder {

namespace {

// The world's folder, made when first asked for.
struct Folder {
    std::string path = [] {
        auto path = Platform::Files::join(Platform::Files::home(), "Library/Application Support/Kestrova");
        Platform::Files::createDirectories(path);
        return path;
    }();
};

} // namespace

const std::string& path() {
    return Platform::shared<Folder>().path;
}

} // namespace Kestrova::SupportFolder
