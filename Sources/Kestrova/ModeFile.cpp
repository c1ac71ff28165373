#include "Kestrova/ModeFile.hpp"

#include "Kestrova/InputSourceSwitcher.hpp"
#include "Kestrova/SelfTest.hpp"
#include "Platform/Files.hpp"

namespace Kestrova::ModeFile {

namespace {

// Touched only on the queue.
std::string last;

} // namespace

const std::shared_ptr<Platform::Queue>& queue() {
    static const auto serial = Platform::Queue::serial("kestrova.modefile");
    return serial;
}

void write(const std::string& mode, const std::string& context) {
    InputSourceSwitcher::modeChanged(mode);
    // The values are fixed words, so no escaping is needed.
    std::string text = "{\"mode\":\"" + mode + "\",\"context\":\"" + context + "\"}";
    queue()->async([text] {
        if (text == last) return;
        last = text;
        Platform::Files::writeAtomically(Platform::Files::join(SelfTest::supportDir(), "mode.json"), text);
    });
}

void resetForTesting() {
    queue()->sync([] { last.clear(); });
}

} // namespace Kestrova::ModeFile
