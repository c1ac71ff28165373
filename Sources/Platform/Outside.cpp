/*
 * Checks or repairs values before the rest of the program relies on them. Both UTF-8 functions
 * step through the text with the same sequence decoder, so what `validUtf8` returns passes
 * `isValidUtf8`.
 */
#include "Platform/Outside.hpp"

#include <cmath>
#include <limits>

namespace Platform::Outside {

bool jsonNestsWithin(std::string_view bytes, std::size_t deepest) {
    // Counts the containers open now: with `deepest` 2, `[[1],[2]]` passes because the count falls
    // back to 1 between the inner arrays, while `[[[` fails at its third bracket.
    std::size_t depth = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        switch (bytes[at]) {
        case '"':
            // To the closing quote, stepping over escapes, as the parser reads a string.
            for (++at; at < bytes.size() && bytes[at] != '"'; ++at)
                if (bytes[at] == '\\') ++at;
            break;
        case '[':
        case '{':
            if (++depth > deepest) return false;
            break;
        case ']':
        case '}':
            // A stray closer at depth 0 is ignored, as the unsigned count would otherwise wrap to
            // a huge value.
            if (depth) --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

long long saturatingAdd(long long count, long long step) {
    long long sum = 0;
    // A sum overflows only when both values have the same sign, so the sign of `step` tells which
    // limit was passed.
    if (__builtin_add_overflow(count, step, &sum))
        return step > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
    return sum;
}

bool isPlausibleTime(double secondsSince1970, double now) {
    constexpr double kFirstOf2001 = 978307200; // 2001-01-01T00:00:00Z
    constexpr double kDay = 86400;
    return std::isfinite(secondsSince1970) && secondsSince1970 >= kFirstOf2001 &&
           secondsSince1970 <= now + kDay;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t sequenceLength(std::string_view text) {
    auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    // The size check comes first, so a sequence cut off at the end of the text counts as malformed
    // and is not read past.
    auto continues = [&](std::size_t index, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return index < text.size() && byte(index) >= low && byte(index) <= high;
    };
    // Needs a non-empty text; both callers loop only while bytes remain.
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
        unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return continues(1, low, high) && continues(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // No overlong forms (F0 80..8F) and nothing past U+10FFFF (F4 90..).
        unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        auto length = sequenceLength(text);
        if (!length) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        auto length = sequenceLength(text);
        if (length) {
            valid.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        // One byte is replaced at a time and the scan resumes at the next: E2 82 41 becomes two
        // U+FFFD and then `A`.
        valid += "\xEF\xBF\xBD";
        text.remove_prefix(1);
    }
    return valid;
}

} // namespace Platform::Outside
