#include "Kestrova/Indicator/ModeFile.hpp"

#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Components.hpp"
#include "Platform/Files.hpp"
#include "Platform/WriteFailures.hpp"

#include <nlohmann/json.hpp>

namespace Kestrova::ModeFile {

namespace {

struct Writer {
    const std::shared_ptr<Platform::Queue> queue = Platform::Queue::serial("kestrova.modefile");
    std::string last; // touched only on the queue
};

Writer& writer() {
    return Platform::shared<Writer>();
}

} // namespace

const std::shared_ptr<Platform::Queue>& queue() {
    return writer().queue;
}

void write(const std::string& mode, const std::string& context) {
    // The values are fixed words, so no escaping is needed.
    std::string text = "{\"mode\":\"" + mode + "\",\"context\":\"" + context + "\"}";
    auto weak = std::weak_ptr<Writer>(Platform::sharedPointer<Writer>());
    queue()->async([weak, text] {
        auto state = weak.lock();
        if (!state || text == state->last) return;
        state->last = text;
        // `last` keeps the new text all the same: a failed write is said, not repeated.
        auto path = Platform::Files::join(SupportFolder::path(), "mode.json");
        auto written = Platform::Files::writeAtomicallySaying(path, text);
        if (!written.written) Platform::reportWriteFailure(path, written.cause);
    });
}

void resetForTesting() {
    queue()->sync([] { writer().last.clear(); });
}

} // namespace Kestrova::ModeFile
