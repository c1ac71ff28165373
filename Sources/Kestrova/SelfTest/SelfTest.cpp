#include "Kestrova/SelfTest/SelfTest.hpp"

#include "Kestrova/Support/StandIns.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

const std::string& SelfTest::supportDir() {
    return SupportFolder::path();
}

SelfTest& SelfTest::shared() {
    return Platform::shared<SelfTest>();
}

void SelfTest::runAsync(std::function<void()> completion) {
    StandIns::record(completion ? "SelfTest.runAsync completion" : "SelfTest.runAsync");
}

} // namespace Kestrova
