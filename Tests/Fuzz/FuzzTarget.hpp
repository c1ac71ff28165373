#pragma once
// One fuzz target: libFuzzer's entry point, defined by each file in Targets/, and the inputs too
// large to keep as files (a file nested 200,000 deep), which the replay run makes each time.
//
// A target feeds its bytes to one reader exactly as the program does and checks what the reader
// promises beyond not crashing (a round trip, a bound); a broken promise aborts, as a crash would.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace KsFuzz {

std::vector<std::string> generatedInputs();

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A promise of the reader that this input broke.
inline void require(bool promise) {
    if (!promise) std::abort();
}

// `open` `levels` times, `middle`, then `close` as often.
inline std::string nested(std::string_view open, std::string_view middle, std::string_view close,
                          int levels) {
    std::string text;
    text.reserve((open.size() + close.size()) * static_cast<std::size_t>(levels) + middle.size());
    for (int level = 0; level < levels; ++level)
        text += open;
    text += middle;
    for (int level = 0; level < levels; ++level)
        text += close;
    return text;
}

// A temporary HOME of the target's own, so a reader that looks for its files finds ours.
void useTemporaryHome();

} // namespace KsFuzz
