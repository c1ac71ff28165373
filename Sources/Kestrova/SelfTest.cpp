#include "Kestrova/SelfTest.hpp"

#include "Platform/Files.hpp"

namespace Kestrova {

const std::string& SelfTest::supportDir() {
    static const std::string folder = [] {
        auto path = Platform::Files::join(Platform::Files::home(), "Library/Application Support/Kestrova");
        Platform::Files::createDirectories(path); // failures show up where the folder is used
        return path;
    }();
    return folder;
}

} // namespace Kestrova
