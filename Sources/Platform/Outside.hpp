#pragma once
// Outside: the one way in for data that another program, another version of ours or anyone with
// the user's rights may have written — a file on disk, a line on a pipe, a server's reply.
//
// JSON is checked before the parser builds anything: a size bound the caller gives, and a nesting
// bound (64 levels, more than any of our formats uses), found by a linear scan. The bound matters
// past the parse: the JSON library recurses when it copies, compares or writes a value, so a
// record nested a hundred thousand deep that got in would overflow the stack later, wherever it
// is next copied. What fails a check is "unreadable", and the caller's own path for that applies.
//
// Counts read from outside add with saturation; times are believed only in a plausible window;
// text that will be written out again as JSON is made valid UTF-8 where it comes in.
//
// A library of its own below the file helpers, so the Safari extension's handler shares it.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Outside {

inline constexpr std::size_t deepestJson = 64;

enum class JsonDamage { None, TooLarge, TooDeep, NotJson };

// True when no container in `bytes` opens more than `deepest` levels down (strings are skipped
// as JSON reads them). Text that is not JSON may pass; the parser then refuses it.
bool jsonNestsWithin(std::string_view bytes, std::size_t deepest = deepestJson);

template <class Json> JsonDamage parseJson(std::string_view bytes, std::size_t largest, Json& into) {
    if (bytes.size() > largest) return JsonDamage::TooLarge;
    if (!jsonNestsWithin(bytes)) return JsonDamage::TooDeep;
    into = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    return into.is_discarded() ? JsonDamage::NotJson : JsonDamage::None;
}

// The value, or absent when it is unreadable for any of the reasons above.
template <class Json = nlohmann::json>
std::optional<Json> parseJson(std::string_view bytes, std::size_t largest) {
    Json value;
    if (parseJson(bytes, largest, value) != JsonDamage::None) return std::nullopt;
    return value;
}

// Counts never wrap: past the largest value they stay there.
long long saturatingAdd(long long count, long long step);

// A time in seconds since 1970 is plausible from 1 January 2001 up to a day after `now`; a
// clock set a little wrong on one side passes, a damaged value does not (nor NaN or infinity).
bool isPlausibleTime(double secondsSince1970, double now);

// The text with every byte that does not belong to a well-formed UTF-8 sequence replaced by
// U+FFFD, so that writing it out as JSON cannot fail.
std::string validUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);

} // namespace Platform::Outside
