#include "KsVim/TextSync.hpp"

#include <unicode/utf8.h>

#include <algorithm>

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

// What the text and the new bytes share: whole characters at the start and at the end, and
// the bytes they take.
struct Shared {
    Index prefixChars = 0;
    std::size_t prefixBytes = 0;
    Index suffixChars = 0;
    std::size_t suffixBytes = 0;
};

// Splits again what lies between the shared start and end. Answers whether the text now encodes
// to exactly `utf8`.
bool resplit(Text& text, std::string_view utf8, const Shared& shared) {
    const Index count = text.count();
    const std::size_t n = utf8.size();
    // Boundaries before the first changed byte stay where they were, except the one right at
    // it: a mark typed there joins the character before. So the split starts one character back.
    Index from = shared.prefixChars;
    std::size_t fromByte = shared.prefixBytes;
    if (from > 0) {
        --from;
        fromByte -= text.at(from).utf8Length();
    }
    // Boundaries after the change can move with it (a mark now has a base before it, a flag's
    // letters pair differently). Once the boundary where the shared end starts holds in the new
    // text, every later one does too; until then the shared end gives up a character at a time.
    Index to = count - shared.suffixChars;
    std::size_t toByte = n - shared.suffixBytes;
    for (;;) {
        if (to >= count) {
            // Nothing kept: the text is built again over its own chunks.
            if (from == 0) return text.assignUtf8(utf8);
            bool wellFormed = true;
            text.replaceRange(from, count, Text::fromUtf8(utf8.substr(fromByte), wellFormed));
            return wellFormed;
        }
        const std::size_t nextLength = text.at(to).utf8Length();
        const std::string_view region = utf8.substr(fromByte, toByte + nextLength - fromByte);
        if (!isWellFormed(region)) {
            text.replaceRange(from, count, Text(utf8.substr(fromByte)));
            return false;
        }
        std::vector<Character> fresh = splitCharacters(region);
        std::size_t covered = 0;
        std::size_t kept = 0;
        while (kept < fresh.size() && covered < toByte - fromByte) covered += fresh[kept++].utf8Length();
        if (covered == toByte - fromByte) {
            fresh.resize(kept);
            text.replaceRange(from, to, Text(std::move(fresh)));
            return true;
        }
        toByte += nextLength;
        ++to;
    }
}

} // namespace

bool syncText(Text& text, std::string_view utf8) {
    const Index count = text.count();
    const std::size_t n = utf8.size();
    // The shared start and end are read chunk by chunk: no lookup per character.
    Shared shared;
    text.walkChunks(0, count, Text::Direction::forward, [&](const Character* p, std::size_t k, Index) {
        for (std::size_t j = 0; j < k; ++j) {
            const std::size_t length = p[j].utf8PrefixLength(utf8.substr(shared.prefixBytes));
            if (length == 0) return false;
            shared.prefixBytes += length;
            ++shared.prefixChars;
        }
        return true;
    });
    if (shared.prefixChars == count && shared.prefixBytes == n) return true;

    text.walkChunks(shared.prefixChars, count, Text::Direction::backward, [&](const Character* p, std::size_t k, Index) {
        for (std::size_t j = k; j-- > 0;) {
            const Character& c = p[j];
            const std::size_t length = c.utf8Length();
            if (length > n - shared.prefixBytes - shared.suffixBytes) return false;
            if (c.utf8PrefixLength(utf8.substr(n - shared.suffixBytes - length)) != length) return false;
            shared.suffixBytes += length;
            ++shared.suffixChars;
        }
        return true;
    });
    return resplit(text, utf8, shared);
}

bool syncText(Text& text, std::string_view utf8, std::string_view previous) {
    const Index count = text.count();
    const std::size_t n = utf8.size();
    const std::size_t shorter = std::min(n, previous.size());
    // A character is shared when all of its bytes are: the one holding the first differing byte
    // is the first that is not.
    const std::size_t head =
        static_cast<std::size_t>(std::mismatch(previous.begin(), previous.begin() + static_cast<std::ptrdiff_t>(shorter), utf8.begin()).first -
                                 previous.begin());
    Shared shared;
    shared.prefixChars = text.indexAtByte(head, shared.prefixBytes);
    if (shared.prefixChars == count && shared.prefixBytes == n) return true;
    // The shared end may not reach into the shared start of either text.
    const std::size_t room = shorter - shared.prefixBytes;
    const std::size_t tail = static_cast<std::size_t>(
        std::mismatch(previous.rbegin(), previous.rbegin() + static_cast<std::ptrdiff_t>(room), utf8.rbegin()).first -
        previous.rbegin());
    // The first character that starts inside the shared end.
    std::size_t start = 0;
    Index first = text.indexAtByte(previous.size() - tail, start);
    if (start < previous.size() - tail) start += text.at(first++).utf8Length();
    shared.suffixChars = count - first;
    shared.suffixBytes = previous.size() - start;
    return resplit(text, utf8, shared);
}

} // namespace KsVim
