/*
 * Splits, case-maps and decodes UTF-8 text by way of ICU's UTF-16 strings. `characters` peels off
 * one user-perceived character at a time with `firstCharacter`, while `codePoints` works on single
 * code points, so an accented letter written as base plus combining mark is one character but two
 * code points.
 */
#include "Kestrova/Support/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace Kestrova::Unicode {

std::string firstCharacter(std::string_view text) {
    if (text.empty()) return {};
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    // One iterator per thread: readers run on the tap thread and on queues at the same time.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string result;
    if (!iterator) {
        // Without an iterator the first code point stands in for the first character.
        unicode.tempSubString(0, unicode.moveIndex32(0, 1)).toUTF8String(result);
        return result;
    }
    // The iterator outlives the call, so each call must give it the new text before moving it.
    iterator->setText(unicode);
    iterator->first();
    int32_t end = iterator->next();
    if (end == icu::BreakIterator::DONE) end = unicode.length();
    unicode.tempSubString(0, end).toUTF8String(result);
    return result;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> list;
    while (!text.empty()) {
        auto first = firstCharacter(text);
        if (first.empty()) break;
        text.remove_prefix(first.size());
        list.push_back(std::move(first));
    }
    return list;
}

namespace {

// The result may differ in length from the input: upper-casing "ß" gives "SS".
template <typename Change> std::string mapped(std::string_view text, Change change) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    change(unicode);
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

} // namespace

std::string lowercased(std::string_view text) {
    // The root locale keeps the result independent of the user's language: "I" becomes "i" even on
    // a Turkish system.
    return mapped(text, [](icu::UnicodeString& unicode) { unicode.toLower(icu::Locale::getRoot()); });
}

std::string uppercased(std::string_view text) {
    return mapped(text, [](icu::UnicodeString& unicode) { unicode.toUpper(icu::Locale::getRoot()); });
}

std::u32string codePoints(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::u32string result;
    // Steps by code point, not by UTF-16 unit: U+1F600 takes two units, so the index goes from 0
    // to 2 and one element is added.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
        result.push_back(static_cast<char32_t>(unicode.char32At(i)));
    return result;
}

std::string fromCodePoint(char32_t codePoint) {
    std::string result;
    icu::UnicodeString(static_cast<UChar32>(codePoint)).toUTF8String(result);
    return result;
}

} // namespace Kestrova::Unicode
