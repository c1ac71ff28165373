/*
 * Resolves the support folder once for the life of the process, hands out the one shared instance,
 * and records each request for a run, with a separate entry when a completion comes with it.
 */
#include "Kestrova/SelfTest.hpp"

#include "Kestrova/StandIns.hpp"
#include "Platform/Components.hpp"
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

SelfTest& SelfTest::shared() {
    return Platform::shared<SelfTest>();
}

void SelfTest::runAsync(std::function<void()> completion) {
    StandIns::record(completion ? "SelfTest.runAsync completion" : "SelfTest.runAsync");
}

} // namespace Kestrova
