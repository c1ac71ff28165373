#include "KsVim/TextBuffer.hpp"

#include <algorithm>

namespace KsVim {

std::string Text::str(Index from, Index to) const {
    from = std::clamp<Index>(from, 0, count());
    to = std::clamp<Index>(to, from, count());
    return joinCharacters(*this, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
}

Text Text::slice(Index from, Index to) const {
    from = std::clamp<Index>(from, 0, count());
    to = std::clamp<Index>(to, from, count());
    return Text(std::vector<Character>(begin() + from, begin() + to));
}

bool Text::identical(const Text& other) const {
    if (size() != other.size()) return false;
    for (std::size_t i = 0; i < size(); ++i)
        if (!(*this)[i].identical(other[i])) return false;
    return true;
}

void Text::insertText(Index at, const Text& t) {
    at = std::clamp<Index>(at, 0, count());
    insert(begin() + at, t.begin(), t.end());
}

void Text::insertChar(Index at, const Character& c) {
    at = std::clamp<Index>(at, 0, count());
    insert(begin() + at, c);
}

void Text::eraseRange(Index from, Index to) {
    from = std::clamp<Index>(from, 0, count());
    to = std::clamp<Index>(to, from, count());
    erase(begin() + from, begin() + to);
}

void Text::replaceRange(Index from, Index to, const Text& t) {
    from = std::clamp<Index>(from, 0, count());
    to = std::clamp<Index>(to, from, count());
    Index common = std::min<Index>(to - from, t.count());
    for (Index k = 0; k < common; ++k) (*this)[static_cast<std::size_t>(from + k)] = t.at(k);
    if (t.count() > common)
        insert(begin() + from + common, t.begin() + common, t.end());
    else
        erase(begin() + from + common, begin() + to);
}

Index Text::lineStart(Index i) const {
    Index p = std::clamp<Index>(i, 0, count());
    while (p > 0 && !at(p - 1).isNewline()) --p;
    return p;
}

Index Text::lineEnd(Index i) const {
    Index p = std::clamp<Index>(i, 0, count());
    Index n = count();
    while (p < n && !at(p).isNewline()) ++p;
    return p;
}

Index Text::lineCount() const {
    Index lines = 1;
    for (const auto& c : *this)
        if (c.isNewline()) ++lines;
    return lines;
}

Index Text::lineIndex(Index i) const {
    Index limit = std::clamp<Index>(i, 0, count());
    Index lines = 0;
    for (Index k = 0; k < limit; ++k)
        if (at(k).isNewline()) ++lines;
    return lines;
}

Index Text::lineStartOfLine(Index n) const {
    if (n <= 0) return 0;
    Index seen = 0;
    for (Index k = 0; k < count(); ++k) {
        if (at(k).isNewline() && ++seen == n) return k + 1;
    }
    return count();
}

Index Text::normalClamp(Index i) const {
    Index p = std::clamp<Index>(i, 0, count());
    Index s = lineStart(p);
    Index e = lineEnd(p);
    if (s == e) return e;
    return std::min(e - 1, p);
}

Index Text::firstNonBlank(Index i) const {
    Index s = lineStart(i);
    Index e = lineEnd(i);
    if (s == e) return s;
    for (Index k = s; k < e; ++k)
        if (!at(k).isSpaceOrTab()) return k;
    return e - 1;
}

Index Text::cursorVcol(Index i, bool normal) const {
    Index a = std::clamp<Index>(i, 0, count());
    Index s = lineStart(a);
    Index c = 0;
    for (Index k = s; k < a; ++k) {
        if (at(k).is(U'\t'))
            c += 8 - (c % 8);
        else
            c += cellWidth(at(k));
    }
    if (!normal || a == count()) return c;
    if (at(a).is(U'\t')) return c + (8 - c % 8) - 1;
    return c;
}

Index Text::indexForVcol(Index s, Index v) const {
    if (s >= count()) return count();
    s = std::max<Index>(s, 0);
    Index e = lineEnd(s);
    if (s == e) return s;
    Index c = 0;
    for (Index k = s; k < e; ++k) {
        Index w = at(k).is(U'\t') ? 8 - (c % 8) : cellWidth(at(k));
        if (v < c + w) return k;
        c += w;
    }
    return e;
}

Index Text::lastPosition() const {
    if (empty()) return 0;
    if (endsWithNewline()) return count();
    return count() - 1;
}

bool Text::isEmptyLine(Index i) const {
    if (i < 0 || i > count()) return false;
    return lineStart(i) == lineEnd(i);
}

std::vector<std::pair<Index, Index>> Text::lineRanges() const {
    std::vector<std::pair<Index, Index>> lines;
    Index start = 0;
    for (Index i = 0; i < count(); ++i) {
        if (at(i).isNewline()) {
            lines.emplace_back(start, i);
            start = i + 1;
        }
    }
    lines.emplace_back(start, count());
    return lines;
}

int Text::cls(Index i, bool big) const {
    if (i < 0 || i >= count()) return 0;
    return CharClass::of(at(i), big);
}

namespace {

struct Range {
    char32_t lo, hi;
};

constexpr Range kWideRanges[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x4DBF}, {0x4E00, 0xA4CF},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

struct ClassRange {
    char32_t lo, hi;
    int cls;
};

// Tested in order; the ranges do not overlap.
constexpr ClassRange kClassRanges[] = {
    {0x037E, 0x037E, 2},       {0x0387, 0x0387, 2},       {0x2010, 0x206F, 2},
    {0x2070, 0x2071, 0x2070},  {0x2074, 0x2094, 0x2070},  {0x20A0, 0x27FF, 2},
    {0x2800, 0x28FF, 0x2800},  {0x2E00, 0x2E7F, 2},       {0x29FC, 0x29FD, 2},
    {0x2900, 0x2998, 2},       {0x29D8, 0x29DB, 2},       {0x2E80, 0x2EFF, 0x2E80},
    {0x2F00, 0x2FDF, 0x2F00},  {0x2FF0, 0x2FFF, 0x2FF0},  {0x3001, 0x3020, 2},
    {0x3030, 0x3030, 2},       {0x303D, 0x303F, 2},       {0x3040, 0x309F, 0x3040},
    {0x30A0, 0x30FF, 0x30A0},  {0x3300, 0x9FFF, 0x4E00},  {0xAC00, 0xD7A3, 0xAC00},
    {0xF900, 0xFAFF, 0x4E00},  {0xFE30, 0xFE6B, 2},       {0xFF1A, 0xFF20, 2},
    {0xFF3B, 0xFF40, 2},       {0xFF5B, 0xFF65, 2},       {0xFD3E, 0xFD3F, 2},
    {0xFF00, 0xFF0F, 2},       {0x1F000, 0x1FAFF, 3},     {0x20000, 0x2A6DF, 0x4E00},
    {0x2A700, 0x2EBEF, 0x4E00}, {0x30000, 0x3134F, 0x4E00},
};

bool isWordChar(char32_t u) { return Unicode::isAlphabetic(u) || Unicode::hasNumericType(u) || u == U'_'; }

} // namespace

int cellWidth(const Character& c) {
    char32_t u = c.first();
    for (const auto& r : kWideRanges)
        if (u >= r.lo && u <= r.hi) return 2;
    return 1;
}

namespace CharClass {

std::optional<int> unicodeClass(char32_t u) {
    for (const auto& r : kClassRanges)
        if (u >= r.lo && u <= r.hi) return r.cls;
    return std::nullopt;
}

int of(const Character& c, bool big) {
    if (c.is(U' ') || c.is(U'\t') || c.is(U'\n')) return 0;
    char32_t u = c.first();
    if (u == 0x00A0 || u == 0x3000 || (u >= 0x2000 && u <= 0x200B)) return 0;
    if (big) return 1;
    if (u < 0x100) {
        if (u < 0x80) {
            if ((u >= U'a' && u <= U'z') || (u >= U'A' && u <= U'Z') || (u >= U'0' && u <= U'9') || u == U'_') return 1;
            return 2;
        }
        if (u <= 0xBF) return 2;
        return isWordChar(u) ? 1 : 2;
    }
    if (auto k = unicodeClass(u)) return *k;
    return isWordChar(u) ? 1 : 2;
}

} // namespace CharClass

} // namespace KsVim
