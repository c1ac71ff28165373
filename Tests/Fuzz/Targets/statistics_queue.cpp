// The statistics queue file (analytics-queue.json) as the service loads it at launch, then
// written and batched again as the service does: what loads writes back to the same records.

#include "FuzzTarget.hpp"

#include <nlohmann/json.hpp>

#include "Kestrova/Services/Analytics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto records = Kestrova::Analytics::decodeQueueFile(KsFuzz::bytes(data, size));
    if (!records) return 0;
    KsFuzz::require(records->size() <= 500);
    auto written = Kestrova::Analytics::encodeQueueFile(*records);
    KsFuzz::require(Kestrova::Analytics::decodeQueueFile(written) == records);
    // Copied into a batch and sent, as a flush does.
    std::vector<nlohmann::json> batch(records->begin(),
                                      records->begin() + std::min<std::size_t>(50, records->size()));
    Kestrova::Analytics::encodeQueueFile(batch);
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    return {R"([{"event":"deep","properties":)" + nested("[", "", "]", 100000) + "}]",
            "[" + nested("{\"a\":", "1", "}", 100000) + "]",
            R"([{"event":"ok","properties":)" + nested("[", "", "]", 60) + "}]"};
}
