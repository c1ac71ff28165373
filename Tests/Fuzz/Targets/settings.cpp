// A settings file (~/Library/Preferences/<domain>.json, the former name's domain too) as the
// store reads it, then every value through the typed readers and back out as the store writes it.

#include "FuzzTarget.hpp"

#include <nlohmann/json.hpp>

#include "Platform/Defaults.hpp"

using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto values = Platform::Defaults::decode(KsFuzz::bytes(data, size));
    if (!values) return 0;
    KsFuzz::require(values->is_object());
    for (auto& [key, value] : values->items()) {
        Platform::Coerce::boolean(value);
        Platform::Coerce::integer(value);
        Platform::Coerce::number(value);
        Platform::Coerce::string(value);
    }
    auto written = values->dump(2, ' ', false, json::error_handler_t::replace);
    KsFuzz::require(Platform::Defaults::decode(written) == values); // what is written reads back
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    return {"{\"a\":" + nested("[", "", "]", 100000) + "}", nested("{\"a\":", "1", "}", 100000),
            "{\"a\":" + nested("[", "", "]", 63) + "}", "{\"a\":" + nested("[", "", "]", 64) + "}"};
}
