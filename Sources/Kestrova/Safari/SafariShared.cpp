/*
 * Turns the shared records into JSON and back, and carries the bytes in and out of the App Group
 * container. A write runs from `write` through `encode` to `writeBytes`, which finds the folder
 * and hands over the complete text. A read runs from `readBytes` to `decode`, which checks names
 * and types before extracting the values, so damaged input gives an absent record instead of an
 * exception. Nothing is kept between calls: the container is looked up anew for every file, and
 * failures come back as an absent value or as a `Written` with its cause.
 */
#include "Kestrova/Safari/SafariShared.hpp"

#include "Platform/Files.hpp"
#include "Platform/Outside.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace Kestrova::SafariShared {

const std::string_view appGroup = KESTROVA_APP_GROUP;
const std::string_view extensionBundleID = KESTROVA_SAFARI_EXTENSION_BUNDLE_IDENTIFIER;

namespace {

using Json = nlohmann::ordered_json;

// The bookmarks copy comes from a Safari file of at most 32 MiB, and escaping can about double
// it; anything larger is not ours.
constexpr size_t largestFile = 64 * 1024 * 1024;

// `Number` takes any JSON number, `Integer` only one the parser stored as an integer: 12 passes as
// both, 12.0 only as `Number`.
enum class Kind { Boolean, Number, Integer, Text, Object };

// Looks up with `find` because indexing a const object by a key it lacks is undefined in
// nlohmann's library. A missing key and a wrong type give the same answer.
bool has(const Json& object, const char* key, Kind kind) {
    auto found = object.find(key);
    if (found == object.end()) return false;
    switch (kind) {
    case Kind::Boolean:
        return found->is_boolean();
    case Kind::Number:
        return found->is_number();
    case Kind::Integer:
        return found->is_number_integer();
    case Kind::Text:
        return found->is_string();
    case Kind::Object:
        return found->is_object();
    }
    return false;
}

struct Field {
    const char* key;
    Kind kind;
};

// A record reads only when every one of its fields is there with its type.
template <size_t Count> bool complete(const Json& object, const Field (&fields)[Count]) {
    if (!object.is_object()) return false;
    for (auto& field : fields)
        if (!has(object, field.key, field.kind)) return false;
    return true;
}

// These tables must name every member that `decode` extracts. One left out would be read
// unchecked, and `get` throws when the value has another type.
constexpr Field kLabelFields[] = {{"text", Kind::Text},        {"background", Kind::Text}, {"border", Kind::Text},
                                  {"borderAlpha", Kind::Number}, {"radius", Kind::Integer}, {"opacity", Kind::Number},
                                  {"fontSize", Kind::Integer}};
constexpr Field kStateFields[] = {{"enabled", Kind::Boolean}, {"updatedAt", Kind::Number}, {"hintChars", Kind::Text},
                                  {"label", Kind::Object},    {"bookmarks", Kind::Boolean}, {"appVersion", Kind::Text}};
constexpr Field kUsageFields[] = {{"lastUse", Kind::Number}, {"count", Kind::Integer}};

std::optional<Json> parse(std::string_view bytes) {
    return Platform::Outside::parseJson<Json>(bytes, largestFile);
}

Platform::Files::Written writeBytes(const std::string& bytes, std::string_view name) {
    auto folder = container();
    if (!folder) return {false, "no App Group container"};
    Platform::Files::createDirectories(*folder); // a failure shows in the write itself
    return Platform::Files::writeAtomicallySaying(Platform::Files::join(*folder, name), bytes);
}

} // namespace

std::optional<std::string> container() {
    return Platform::Files::groupContainer(std::string(appGroup));
}

std::optional<std::string> url(std::string_view name) {
    auto folder = container();
    if (!folder) return std::nullopt;
    return Platform::Files::join(*folder, name);
}

// `ordered_json` keeps insertion order, so the order of the initialisers here is the order in the
// file. Under its default handler `dump` throws on text that is not valid UTF-8; `replace` writes
// U+FFFD for the bad bytes instead.
std::string encode(const State& state) {
    auto& label = state.label;
    Json look = {{"text", label.text},     {"background", label.background}, {"border", label.border},
                 {"borderAlpha", label.borderAlpha}, {"radius", label.radius}, {"opacity", label.opacity},
                 {"fontSize", label.fontSize}};
    Json record = {{"enabled", state.enabled}, {"updatedAt", state.updatedAt}, {"hintChars", state.hintChars},
                   {"label", look},            {"bookmarks", state.bookmarks}, {"appVersion", state.appVersion}};
    return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string encode(const Usage& usage) {
    // Only numbers are written here, so the default handler has no text to reject.
    return Json{{"lastUse", usage.lastUse}, {"count", usage.count}}.dump();
}

std::string encode(const Bookmarks& bookmarks) {
    // Started as an explicit array so that no bookmarks give "[]". A default value would be
    // written as "null", which `decode` refuses.
    auto list = Json::array();
    for (auto& bookmark : bookmarks) list.push_back({{"title", bookmark.title}, {"url", bookmark.url}});
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <> std::optional<State> decode<State>(std::string_view bytes) {
    auto value = parse(bytes);
    // The order matters: the first check proves that "label" is there and is an object, and only
    // then are its own fields checked. After both, the indexing and `get` calls below cannot meet
    // a missing member or a wrong type.
    if (!value || !complete(*value, kStateFields) || !complete((*value)["label"], kLabelFields)) return std::nullopt;
    auto& look = (*value)["label"];
    return State{(*value)["enabled"].get<bool>(),
                 (*value)["updatedAt"].get<double>(),
                 (*value)["hintChars"].get<std::string>(),
                 {look["text"].get<std::string>(), look["background"].get<std::string>(), look["border"].get<std::string>(),
                  look["borderAlpha"].get<double>(), look["radius"].get<long long>(), look["opacity"].get<double>(),
                  look["fontSize"].get<long long>()},
                 (*value)["bookmarks"].get<bool>(),
                 (*value)["appVersion"].get<std::string>()};
}

template <> std::optional<Usage> decode<Usage>(std::string_view bytes) {
    auto value = parse(bytes);
    if (!value || !complete(*value, kUsageFields)) return std::nullopt;
    // The parser stores a non-negative integer as unsigned and a negative one as signed, so each
    // form has its own test. 9223372036854775808 is one past the largest `long long` and is
    // refused, as is -1; 0 passes.
    auto& count = (*value)["count"];
    // A count is 0 or more and fits its 64 bits; anything else is damage, not a count.
    if (count.is_number_unsigned() ? count.get<unsigned long long>() > std::numeric_limits<long long>::max()
                                   : count.get<long long>() < 0)
        return std::nullopt;
    return Usage{(*value)["lastUse"].get<double>(), count.get<long long>()};
}

// Kept apart from `decode`, which knows no clock: a record can decode and still carry a time that
// is not to be believed.
bool isPlausible(const Usage& usage, double now) {
    return Platform::Outside::isPlausibleTime(usage.lastUse, now);
}

template <> std::optional<Bookmarks> decode<Bookmarks>(std::string_view bytes) {
    auto value = parse(bytes);
    if (!value || !value->is_array()) return std::nullopt;
    Bookmarks bookmarks;
    // All or nothing: one bad entry makes the whole list absent, while an empty array decodes to
    // an empty list.
    for (auto& entry : *value) {
        if (!entry.is_object() || !has(entry, "title", Kind::Text) || !has(entry, "url", Kind::Text)) return std::nullopt;
        for (auto& member : entry)
            if (!member.is_string()) return std::nullopt; // a dictionary of texts
        bookmarks.push_back({entry["title"].get<std::string>(), entry["url"].get<std::string>()});
    }
    return bookmarks;
}

Platform::Files::Written write(const State& state, std::string_view name) {
    return writeBytes(encode(state), name);
}

Platform::Files::Written write(const Usage& usage, std::string_view name) {
    return writeBytes(encode(usage), name);
}

Platform::Files::Written write(const Bookmarks& bookmarks, std::string_view name) {
    return writeBytes(encode(bookmarks), name);
}

std::optional<std::string> readBytes(std::string_view name) {
    auto path = url(name);
    if (!path) return std::nullopt;
    auto file = Platform::Files::readBounded(*path, largestFile);
    if (file.outcome != Platform::Files::BoundedRead::Outcome::Read) return std::nullopt;
    // The explicit move is needed because a member of a local is not moved implicitly on return;
    // without it up to 64 MiB would be copied.
    return std::move(file.bytes);
}

} // namespace Kestrova::SafariShared
