// A crash report file left in the diagnostics folder by an earlier run, as the next run reads it
// and turns it into a statistics event: the event's text always writes out as JSON.

#include "FuzzTarget.hpp"

#include "Kestrova/Services/CrashReporter.hpp"
#include "Platform/MetricManager.hpp"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto diagnostic = Platform::parseCrashReport(KsFuzz::bytes(data, size));
    if (!diagnostic) return 0;
    auto properties = Kestrova::CrashReporter::properties(*diagnostic);
    properties.dump(); // throws, and so aborts, on text that is not UTF-8
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    std::string many = "version 1.0\nsignal 11\n";
    for (int frame = 0; frame < 100000; ++frame)
        many += "frame 7fff0000\n";
    return {many, "version 1.4\xff\xfe\nsignal 11\nframe 1f\n", "signal 99999999999999999999999\nsignal 6\n"};
}
