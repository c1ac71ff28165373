#include "KsVim/TextSync.hpp"

#include <unicode/utf8.h>

namespace KsVim {

namespace {

// Malformed bytes become U+FFFD, which is longer than they were; byte counts taken from the
// characters then no longer match the text.
bool isWellFormed(std::string_view utf8) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 cp = 0;
        U8_NEXT(p, i, length, cp);
        if (cp < 0) return false;
    }
    return true;
}

} // namespace

void syncText(Text& text, std::string_view utf8) {
    const Index count = text.count();
    const std::size_t n = utf8.size();

    Index prefixChars = 0;
    std::size_t prefixBytes = 0;
    while (prefixChars < count) {
        const std::size_t length = text.at(prefixChars).utf8PrefixLength(utf8.substr(prefixBytes));
        if (length == 0) break;
        prefixBytes += length;
        ++prefixChars;
    }
    if (prefixChars == count && prefixBytes == n) return;

    Index suffixChars = 0;
    std::size_t suffixBytes = 0;
    while (suffixChars < count - prefixChars) {
        const Character& c = text.at(count - 1 - suffixChars);
        const std::size_t length = c.utf8Length();
        if (length > n - prefixBytes - suffixBytes) break;
        if (c.utf8PrefixLength(utf8.substr(n - suffixBytes - length)) != length) break;
        suffixBytes += length;
        ++suffixChars;
    }

    // Boundaries before the first changed byte stay where they were, except the one right at
    // it: a mark typed there joins the character before. So the split starts one character back.
    Index from = prefixChars;
    std::size_t fromByte = prefixBytes;
    if (from > 0) {
        --from;
        fromByte -= text.at(from).utf8Length();
    }
    // Boundaries after the change can move with it (a mark now has a base before it, a flag's
    // letters pair differently). Once the boundary where the shared end starts holds in the new
    // text, every later one does too; until then the shared end gives up a character at a time.
    Index to = count - suffixChars;
    std::size_t toByte = n - suffixBytes;
    for (;;) {
        if (to >= count) {
            text.replaceRange(from, count, Text(utf8.substr(fromByte)));
            return;
        }
        const std::size_t nextLength = text.at(to).utf8Length();
        const std::string_view region = utf8.substr(fromByte, toByte + nextLength - fromByte);
        if (!isWellFormed(region)) {
            text.replaceRange(from, count, Text(utf8.substr(fromByte)));
            return;
        }
        std::vector<Character> fresh = splitCharacters(region);
        std::size_t covered = 0;
        std::size_t kept = 0;
        while (kept < fresh.size() && covered < toByte - fromByte) covered += fresh[kept++].utf8Length();
        if (covered == toByte - fromByte) {
            fresh.resize(kept);
            text.replaceRange(from, to, Text(std::move(fresh)));
            return;
        }
        toByte += nextLength;
        ++to;
    }
}

} // namespace KsVim
