/*
 * Gives typed access to the settings store, registers the shipped defaults, and interprets a few
 * settings further: the hint alphabet, the strategy per application and colours written in hex.
 * Prefs::shared opens the store through WorldPrefs, which registers the defaults before the Prefs
 * object exists, so reads through it find them in place. The type carried by a Setting picks the
 * store call that reads it. Colour text that cannot be read becomes the system yellow.
 */
#include "Kestrova/Support/Prefs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Kestrova/Support/Log.hpp"
#include "Platform/Components.hpp"
#include "Platform/Report.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>
#include <type_traits>
#include <nlohmann/json.hpp>

namespace Kestrova {

using nlohmann::ordered_json;

namespace {

// A shipped default in the shape its setting is read in.
template <class T, class... Given> ordered_json shipped(Given... given) {
    // The setting's type, not the literal's, decides the JSON kind: a default of 4 for a double
    // setting is held as 4.0. Dictionaries start empty whatever is given.
    if constexpr (std::is_same_v<T, Settings::Strings>)
        return ordered_json::array({given...});
    else if constexpr (std::is_same_v<T, Settings::Dictionary>)
        return ordered_json::object();
    else
        return ordered_json(T(given...));
}

} // namespace

const ordered_json& Prefs::registeredDefaults() {
    static const ordered_json table = [] {
        using namespace Settings;
        // The macro list is the single source: each entry's name becomes the key and its type the
        // shape of the default.
        ordered_json t = ordered_json::object();
#define KESTROVA_REGISTER(name, Type, ...) t[#name] = shipped<Type>(__VA_ARGS__);
        KESTROVA_REGISTERED_SETTINGS(KESTROVA_REGISTER)
#undef KESTROVA_REGISTER
        return t;
    }();
    return table;
}

namespace {

// The world's settings: its standard domain, with the shipped defaults registered when it opens.
struct WorldPrefs {
    // The initialiser runs opened() first, so the reporter and the defaults are in place before
    // the reference is bound.
    Prefs prefs{opened()};
    static Platform::Defaults& opened() {
        // What the platform finds wrong with the settings underneath belongs in the product's log.
        Platform::setReporter(&Log::write);
        auto& store = Platform::Defaults::standard();
        // Printing and parsing again turns the ordered JSON into the plain kind the store takes.
        store.registerDefaults(nlohmann::json::parse(Prefs::registeredDefaults().dump()));
        return store;
    }
};

} // namespace

Prefs& Prefs::shared() {
    return Platform::shared<WorldPrefs>().prefs;
}

// A type without a branch of its own, such as Settings::Value, is read as raw JSON.
template <class T> Settings::Read<T> Prefs::operator[](Setting<T> setting) const {
    std::string key(setting.key);
    if constexpr (std::is_same_v<T, bool>)
        return store_.boolean(key);
    else if constexpr (std::is_same_v<T, long long>)
        return store_.integer(key);
    else if constexpr (std::is_same_v<T, double>)
        return store_.number(key);
    else if constexpr (std::is_same_v<T, std::string>)
        return store_.string(key);
    else if constexpr (std::is_same_v<T, Settings::Strings>)
        return store_.stringArray(key);
    else if constexpr (std::is_same_v<T, Settings::Dictionary>)
        return store_.dictionary(key);
    else
        return store_.object(key);
}

// type_identity_t keeps the value out of type deduction, so T comes from the setting alone and the
// value converts to it.
template <class T> void Prefs::set(Setting<T> setting, std::type_identity_t<Settings::Written<T>> value) {
    store_.set(std::string(setting.key), nlohmann::json(std::move(value)));
}

template <class T> void Prefs::remove(Setting<T> setting) {
    store_.remove(std::string(setting.key));
}

// Skips the typed readers, so a value of an unexpected kind comes back as it is.
template <class T> std::optional<nlohmann::json> Prefs::stored(Setting<T> setting) const {
    return store_.object(std::string(setting.key));
}

// The templates' bodies are in this source file, so a setting type used elsewhere must be listed
// here or the program will not link.
#define KESTROVA_INSTANTIATE(T)                                                                              \
    template Settings::Read<T> Prefs::operator[]<T>(Setting<T>) const;                                       \
    template void Prefs::set<T>(Setting<T>, std::type_identity_t<Settings::Written<T>>);                     \
    template void Prefs::remove<T>(Setting<T>);                                                              \
    template std::optional<nlohmann::json> Prefs::stored<T>(Setting<T>) const;
KESTROVA_INSTANTIATE(bool)
KESTROVA_INSTANTIATE(long long)
KESTROVA_INSTANTIATE(double)
KESTROVA_INSTANTIATE(std::string)
KESTROVA_INSTANTIATE(Settings::Strings)
KESTROVA_INSTANTIATE(Settings::Dictionary)
KESTROVA_INSTANTIATE(Settings::Value)
#undef KESTROVA_INSTANTIATE

std::vector<std::string> Prefs::hintAlphabet() const {
    auto raw = (*this)[Settings::hintAlphabet].value_or("");
    auto text = icu::UnicodeString::fromUTF8(raw);
    // The root locale keeps the result the same in every user language; Turkish rules, for one,
    // would lower "I" to a dotless letter.
    text.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::vector<std::string> kept;
    // Must come before the iterator and the normaliser are used, as either may be null after a
    // failure.
    if (U_FAILURE(status)) return kept;
    std::vector<icu::UnicodeString> seen;
    clusters->setText(text);
    // Walks user-perceived characters, so a letter and its combining accent stay one hint. "AaB-1"
    // gives "a", "b", "1": the second "a" is a repeat and "-" is neither letter nor number.
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        icu::UnicodeString cluster(text, start, end - start);
        UChar32 first = cluster.char32At(0);
        bool letterOrNumber = u_hasBinaryProperty(first, UCHAR_ALPHABETIC) ||
                              u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (!letterOrNumber) continue;
        UErrorCode normalStatus = U_ZERO_ERROR;
        // Repeats are compared in composed form, so an accented letter typed as one code point or
        // as two counts once; the first spelling is kept as typed.
        auto canonical = nfc->normalize(cluster, normalStatus);
        bool repeat = false;
        for (auto& earlier : seen)
            repeat = repeat || earlier == canonical;
        if (repeat) continue;
        seen.push_back(canonical);
        std::string utf8;
        cluster.toUTF8String(utf8);
        kept.push_back(std::move(utf8));
    }
    return kept;
}

std::string Prefs::strategy(std::optional<std::string_view> bundle) const {
    if (!bundle) return "auto";
    auto strategies = (*this)[Settings::appStrategies];
    if (!strategies) return "auto";
    // One value that is not a string sets the whole dictionary aside, for every bundle, even those
    // whose own entry is a string. It also means the string read at the end cannot meet another
    // kind.
    for (auto& [key, value] : strategies->items())
        if (!value.is_string()) return "auto";
    auto found = strategies->find(std::string(*bundle));
    if (found == strategies->end()) return "auto";
    return found->get<std::string>();
}

Color Prefs::systemYellow() {
    return {1.0, 0.8, 0.0, 1.0, Color::Space::SystemYellow};
}

Color Prefs::color(std::string_view hex) {
    while (!hex.empty() && hex.front() == '#')
        hex.remove_prefix(1);
    while (!hex.empty() && hex.back() == '#')
        hex.remove_suffix(1);
    for (unsigned char c : hex)
        if (c >= 0x80) return systemYellow(); // never a hex digit, however it is counted
    std::string digits(hex);
    // The short form doubles each digit: "f80" becomes "ff8800", which is red 1.0, green 136/255
    // and blue 0.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return systemYellow();
    std::string_view parse = digits;
    // from_chars takes no plus sign, so one is dropped here and "+12345" reads as 0x012345. "+12"
    // was doubled to "++1122", still starts with a plus after this, and gives the yellow.
    if (parse.front() == '+') parse.remove_prefix(1);
    if (parse.empty() || parse.front() == '+' || parse.front() == '-') return systemYellow();
    uint32_t value = 0;
    auto [end, error] = std::from_chars(parse.data(), parse.data() + parse.size(), value, 16);
    // The number must use up all the text: "12345g" stops at the "g" and gives the yellow.
    if (error != std::errc() || end != parse.data() + parse.size()) return systemYellow();
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0,
            Color::Space::CalibratedRGB};
}

} // namespace Kestrova

namespace Kestrova {

std::string hexString(const Color& color) {
    // A pattern has no components to read, so the default Color stands in for it.
    auto device = color.space == Color::Space::Pattern ? Color{} : color;
    // Rounds, then clamps: 0.8 gives 204, written CC, and 1.2 gives 306, cut to 255. The clamp
    // also holds each part to two digits, so the text and its final zero exactly fill the 8
    // characters.
    auto byte = [](double component) { return static_cast<int>(std::clamp(std::lround(component * 255), 0L, 255L)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(device.red), byte(device.green), byte(device.blue));
    return text;
}

} // namespace Kestrova
