// The three App Group files both deliverables read (safari-state.json, safari-usage.json,
// safari-bookmarks.json): what decodes must encode and decode to the same record.

#include "FuzzTarget.hpp"

#include "Kestrova/Safari/SafariShared.hpp"

#include <limits>

namespace Shared = Kestrova::SafariShared;

namespace {

// Undecodable input is dropped, since only a decoded record makes a promise. The last comparison
// is between optionals, so an encoding that no longer decodes gives an empty one and fails too.
template <class Record> void roundTrip(std::string_view bytes) {
    auto record = Shared::decode<Record>(bytes);
    if (!record) return;
    KsFuzz::require(Shared::decode<Record>(Shared::encode(*record)) == record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = KsFuzz::bytes(data, size);
    roundTrip<Shared::State>(bytes);
    roundTrip<Shared::Bookmarks>(bytes);
    auto usage = Shared::decode<Shared::Usage>(bytes);
    if (!usage) return 0;
    KsFuzz::require(usage->count >= 0);
    // The answer is discarded: the call only has to cope with whatever values decoded. A fixed
    // time keeps a run repeatable.
    Shared::isPlausible(*usage, 1767000000);
    KsFuzz::require(Shared::decode<Shared::Usage>(Shared::encode(*usage)) == usage);
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    // Deep nesting, the largest count and a time of 1e300 are extremes random bytes would rarely
    // form.
    return {"[" + nested("{\"title\":", "\"x\"", "}", 100000) + "]",
            R"({"lastUse":1767000000,"count":)" + std::to_string(std::numeric_limits<long long>::max()) + "}",
            R"({"lastUse":1e300,"count":1})"};
}
