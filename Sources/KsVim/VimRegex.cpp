// Vim patterns translated to ICU regular expressions, and time-bounded matching.
#include "KsVim/VimRegex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

namespace KsVim {

namespace {

// Steps of the ICU match engine (a fraction of a millisecond each) that one find may take, and
// that all the finds of one search may take together: an ordinary search over the largest
// buffer stays far below, a pattern that backtracks without end is cut off quickly.
constexpr std::int32_t kMatchTimeLimit = 20;
constexpr std::int32_t kSearchStepBudget = 400;
// Backtracking memory one find may use, in bytes.
constexpr std::int32_t kMatchStackLimit = 8 * 1024 * 1024;

struct StepBudget {
    std::int32_t used = 0;
};

UBool U_CALLCONV countStep(const void* context, int32_t) {
    auto* budget = static_cast<StepBudget*>(const_cast<void*>(context));
    return ++budget->used <= kSearchStepBudget;
}

bool isAsciiDigit(const Character& c) { return c.isDigit(); }

// Reads a Vim interval body after its opening brace: "-"? digits? ("," digits?)? and the
// closing "}" or "\}". Gives the ICU quantifier and the index after the closing brace.
std::optional<std::pair<std::string, std::size_t>> readInterval(const std::vector<Character>& cs, std::size_t i,
                                                                 bool veryMagic) {
    const std::size_t n = cs.size();
    bool lazy = false;
    if (i < n && cs[i].is(U'-')) {
        lazy = true;
        ++i;
    }
    auto readNumber = [&](std::optional<std::uint64_t>& out) -> bool {
        std::uint64_t v = 0;
        bool any = false;
        while (i < n && isAsciiDigit(cs[i])) {
            v = v * 10 + (cs[i].first() - U'0');
            if (v > 1'000'000'000) return false; // far beyond any useful repeat; let it fail
            any = true;
            ++i;
        }
        if (any) out = v;
        return true;
    };
    std::optional<std::uint64_t> lo, hi;
    bool comma = false;
    if (!readNumber(lo)) return std::nullopt;
    if (i < n && cs[i].is(U',')) {
        comma = true;
        ++i;
        if (!readNumber(hi)) return std::nullopt;
    }
    if (i < n && cs[i].is(U'}')) {
        ++i;
    } else if (!veryMagic && i + 1 < n && cs[i].is(U'\\') && cs[i + 1].is(U'}')) {
        i += 2;
    } else {
        return std::nullopt;
    }
    std::string q;
    if (!comma) {
        q = lo ? "{" + std::to_string(*lo) + "}" : "*";
    } else if (!hi) {
        q = "{" + std::to_string(lo.value_or(0)) + ",}";
    } else {
        std::uint64_t a = lo.value_or(0), b = *hi;
        if (a > b) std::swap(a, b); // a reversed interval means the same range
        q = "{" + std::to_string(a) + "," + std::to_string(b) + "}";
    }
    if (lazy) q += "?";
    return std::make_pair(q, i);
}

// Reads an ICU pattern and answers whether every match stays inside one line and decides
// nothing from outside it. Only what is known to be safe passes: literals, ".", the word and
// digit classes, word boundaries, ^ and $, groups without "(?", back references, quantifiers,
// and bracket sets that are not negated, not nested and whose ranges leave out the newline.
// Anything else (\s, \W, \p{..}, \x.., [^..], inline flags, \A and \z) may reach a newline.
bool staysInLine(std::string_view p) {
    constexpr unsigned char kNewline = 0x0A;
    auto safeEscape = [](unsigned char e) { return std::string_view("bBdwt123456789").find(static_cast<char>(e)) != std::string_view::npos; };
    auto isAlnum = [](unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == kNewline) return false;
        if (c == '\\') {
            if (i + 1 >= n) return false;
            const auto e = static_cast<unsigned char>(p[i + 1]);
            if (e == kNewline || (isAlnum(e) && !safeEscape(e))) return false;
            i += 2;
            continue;
        }
        if (c == '(') {
            if (i + 1 < n && p[i + 1] == '?') return false;
            ++i;
            continue;
        }
        if (c != '[') {
            ++i;
            continue;
        }
        // A bracket set, up to its closing bracket.
        ++i;
        if (i >= n || p[i] == '^' || p[i] == ']' || p[i] == ':') return false;
        std::int32_t previous = -1; // the last single character, a range's low end; -1 when none
        bool closed = false;
        while (i < n) {
            const auto d = static_cast<unsigned char>(p[i]);
            if (d == ']') {
                closed = true;
                ++i;
                break;
            }
            if (d == '[' || d == kNewline || (d == '&' && i + 1 < n && p[i + 1] == '&')) return false;
            if (d == '-' && previous >= 0 && i + 1 < n && p[i + 1] != ']') {
                // A range: its high end is a literal or a punctuation escape; a tab escape is 9.
                std::int32_t high = static_cast<unsigned char>(p[i + 1]);
                std::size_t width = 1;
                if (high == '\\') {
                    if (i + 2 >= n) return false;
                    const auto e = static_cast<unsigned char>(p[i + 2]);
                    if (isAlnum(e) && e != 't') return false;
                    high = e == 't' ? 9 : e;
                    width = 2;
                }
                if (previous <= kNewline && high >= kNewline) return false;
                previous = -1;
                i += 1 + width;
                continue;
            }
            if (d == '\\') {
                if (i + 1 >= n) return false;
                const auto e = static_cast<unsigned char>(p[i + 1]);
                if (e == kNewline || (isAlnum(e) && e != 'd' && e != 'w' && e != 't')) return false;
                previous = e == 't' ? 9 : isAlnum(e) ? -1 : e;
                i += 2;
                continue;
            }
            previous = d; // a byte of a longer character is above the newline: safe either way
            ++i;
        }
        if (!closed) return false;
    }
    return true;
}

} // namespace

namespace VimRegex {

Translation translate(std::string_view vimPattern) {
    const std::vector<Character> cs = splitCharacters(vimPattern);
    const std::size_t n = cs.size();
    Translation out;
    std::string& p = out.pattern;
    std::size_t i = 0;
    bool veryMagic = false;
    if (n >= 2 && cs[0].is(U'\\') && cs[1].is(U'v')) {
        veryMagic = true;
        i = 2;
    }
    while (i < n) {
        const Character& c = cs[i];
        if (c.is(U'\\') && i + 1 < n) {
            const Character& e = cs[i + 1];
            i += 2;
            const char32_t x = e.isSingle() ? e.first() : U'\0';
            switch (x) {
            case U'<':
            case U'>':
                p += "\\b";
                continue;
            case U'{':
                if (!veryMagic) {
                    // The closing brace belongs to the interval, not a literal "}".
                    if (auto q = readInterval(cs, i, veryMagic)) {
                        p += q->first;
                        i = q->second;
                    } else {
                        p += '{';
                    }
                    continue;
                }
                break;
            case U'(':
            case U')':
            case U'|':
            case U'+':
            case U'}':
                if (!veryMagic) {
                    p += static_cast<char>(x);
                    continue;
                }
                break;
            case U'?':
            case U'=':
                if (!veryMagic) {
                    p += '?';
                    continue;
                }
                break;
            case U'c':
                out.ignoreCase = true;
                continue;
            case U'C':
                out.ignoreCase = false;
                continue;
            case U'n':
                p += "\\n";
                continue;
            case U't':
                p += "\\t";
                continue;
            case U'/':
                p += '/';
                continue;
            default:
                break;
            }
            p += '\\';
            e.appendUtf8(p);
            continue;
        }
        ++i;
        if (veryMagic) {
            if (c.is(U'{')) {
                if (auto q = readInterval(cs, i, veryMagic)) {
                    p += q->first;
                    i = q->second;
                    continue;
                }
            }
            c.appendUtf8(p);
            continue;
        }
        if (c.is(U'(') || c.is(U')') || c.is(U'{') || c.is(U'}') || c.is(U'|') || c.is(U'+') || c.is(U'?'))
            p += '\\';
        c.appendUtf8(p);
    }
    return out;
}

} // namespace VimRegex

// ---- UTF-16 bridge ----

Utf16Text Utf16Text::of(const std::vector<Character>& chars) { return of(chars, 0, chars.size()); }

Utf16Text Utf16Text::of(const std::vector<Character>& chars, std::size_t from, std::size_t to) {
    Utf16Text t;
    t.assign(chars, from, to);
    return t;
}

namespace {

// Fills `t` with the n characters that `each` hands, in order, to the function it is given.
template <typename Each> void fillUtf16(Utf16Text& t, std::size_t n, Each each) {
    std::u16string& units = t.units;
    t.offsets.resize(n + 1);
    // One unit per character is the common case; the string only grows for the rest.
    units.resize(n);
    t.valid = true;
    std::size_t at = 0;
    std::size_t i = 0;
    bool tooLong = false;
    std::int32_t* off = t.offsets.data();
    each([&](const Character& c) {
        off[i] = static_cast<std::int32_t>(at);
        ++i;
        if (c.isSingle() && c.first() < 0x10000) [[likely]] {
            units[at++] = static_cast<char16_t>(c.first());
            return;
        }
        if (tooLong) return;
        std::u16string part;
        c.appendUtf16(part);
        if (units.size() - at < part.size() + (n - i)) units.resize(at + part.size() + (n - i));
        for (char16_t u : part) units[at++] = u;
        tooLong = at > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    });
    if (tooLong) {
        units.clear();
        t.offsets.clear();
        t.valid = false;
        return;
    }
    off[n] = static_cast<std::int32_t>(at);
    units.resize(at);
}

} // namespace

void Utf16Text::assign(const std::vector<Character>& chars, std::size_t from, std::size_t to) {
    to = std::min(to, chars.size());
    from = std::min(from, to);
    fillUtf16(*this, to - from, [&](auto&& put) {
        for (std::size_t i = from; i < to; ++i) put(chars[i]);
    });
}

Utf16Text Utf16Text::of(const Text& text, std::size_t from, std::size_t to) {
    Utf16Text t;
    t.assign(text, from, to);
    return t;
}

void Utf16Text::assign(const Text& text, std::size_t from, std::size_t to) {
    to = std::min(to, text.size());
    from = std::min(from, to);
    fillUtf16(*this, to - from, [&](auto&& put) {
        text.forEachChunk(static_cast<Index>(from), static_cast<Index>(to), [&](const Character* p, std::size_t k) {
            for (std::size_t j = 0; j < k; ++j) put(p[j]);
        });
    });
}

void Utf16Text::update(const Text& before, const Text& after) {
    if (!valid || offsets.size() != before.size() + 1) {
        assign(after, 0, after.size());
        return;
    }
    const std::optional<Text::Change> change = before.changeTo(after);
    if (!change) return;
    const Index d = change->from;
    const Index oldEnd = change->end;
    const Index newEnd = change->afterEnd;
    Utf16Text middle;
    middle.assign(after, static_cast<std::size_t>(d), static_cast<std::size_t>(newEnd));
    const auto u0 = static_cast<std::size_t>(offsets[static_cast<std::size_t>(d)]);
    const auto u1 = static_cast<std::size_t>(offsets[static_cast<std::size_t>(oldEnd)]);
    const std::size_t total = units.size() - (u1 - u0) + middle.units.size();
    if (!middle.valid || total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        assign(after, 0, after.size());
        return;
    }
    units.replace(u0, u1 - u0, middle.units);
    const auto shift = static_cast<std::int32_t>(middle.units.size()) - static_cast<std::int32_t>(u1 - u0);
    const auto count = static_cast<std::ptrdiff_t>(newEnd - d);
    offsets.erase(offsets.begin() + d, offsets.begin() + oldEnd);
    offsets.insert(offsets.begin() + d, static_cast<std::size_t>(count), 0);
    for (std::ptrdiff_t i = 0; i < count; ++i)
        offsets[static_cast<std::size_t>(d + i)] = static_cast<std::int32_t>(u0) + middle.offsets[static_cast<std::size_t>(i)];
    for (auto it = offsets.begin() + d + count; it != offsets.end(); ++it) *it += shift;
}

std::optional<std::int64_t> Utf16Text::characterAt(std::int32_t offset) const {
    // One unit for every character: offsets and indices coincide.
    if (units.size() + 1 == offsets.size()) {
        if (offset < 0 || static_cast<std::size_t>(offset) > units.size()) return std::nullopt;
        return offset;
    }
    auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    if (it == offsets.end() || *it != offset) return std::nullopt;
    return static_cast<std::int64_t>(it - offsets.begin());
}

// ---- Compiled patterns ----

struct CompiledPattern::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    bool confinedToLines = false;
    // One matcher for every find: a range command matches line after line, and making a
    // matcher costs more than matching a short line. Between finds it reads `none`, so it
    // never holds on to a caller's text. (The engine runs on one thread.)
    std::unique_ptr<icu::RegexMatcher> matcher;
    icu::UnicodeString none;
};

CompiledPattern::CompiledPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledPattern::CompiledPattern(CompiledPattern&&) noexcept = default;
CompiledPattern& CompiledPattern::operator=(CompiledPattern&&) noexcept = default;
CompiledPattern::~CompiledPattern() = default;

std::optional<CompiledPattern> CompiledPattern::compileVim(std::string_view vimPattern, bool forceIgnoreCase) {
    const VimRegex::Translation tr = VimRegex::translate(vimPattern);
    // Only the newline ends a line in the buffer: a CR inside a line is text to ^ and $.
    std::uint32_t flags = UREGEX_MULTILINE | UREGEX_UNIX_LINES;
    if (tr.ignoreCase || forceIgnoreCase) flags |= UREGEX_CASE_INSENSITIVE;

    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(tr.pattern), flags, parseError, status));
    bool confined = staysInLine(tr.pattern);
    if (U_FAILURE(status) || !compiled) {
        // A pattern the engine rejects is searched for as the text the user typed.
        status = U_ZERO_ERROR;
        compiled.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(vimPattern), flags | UREGEX_LITERAL,
                                                  parseError, status));
        if (U_FAILURE(status) || !compiled) return std::nullopt;
        confined = vimPattern.find('\n') == std::string_view::npos;
    }
    auto impl = std::make_unique<Impl>();
    impl->pattern = std::move(compiled);
    impl->confinedToLines = confined;
    return CompiledPattern(std::move(impl));
}

bool CompiledPattern::confinedToLines() const { return impl_ && impl_->confinedToLines; }

CompiledPattern::Result CompiledPattern::findAll(const std::u16string& text, bool firstOnly) const {
    Result result;
    if (!impl_ || !impl_->pattern) return result;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return result;
    // A read-only alias: the matcher reads the caller's text without a copy.
    const icu::UnicodeString input(false, text.data(), static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (!impl_->matcher) {
        impl_->matcher.reset(impl_->pattern->matcher(input, status));
        if (U_FAILURE(status) || !impl_->matcher) {
            impl_->matcher.reset();
            return result;
        }
    }
    icu::RegexMatcher* matcher = impl_->matcher.get();
    matcher->reset(input);
    struct Detach {
        Impl& impl;
        ~Detach() { impl.matcher->reset(impl.none); }
    } detach{*impl_};
    matcher->setTimeLimit(kMatchTimeLimit, status);
    matcher->setStackLimit(kMatchStackLimit, status);
    StepBudget budget;
    matcher->setMatchCallback(countStep, &budget, status);
    if (U_FAILURE(status)) return result;
    const std::int32_t groupCount = matcher->groupCount();
    while (true) {
        status = U_ZERO_ERROR;
        const bool found = matcher->find(status);
        if (U_FAILURE(status)) {
            // Out of time or backtracking memory: no trustworthy answer at all.
            result.matches.clear();
            result.timedOut = true;
            return result;
        }
        if (!found) break;
        Match m;
        m.whole.start = matcher->start(status);
        m.whole.end = matcher->end(status);
        m.groups.reserve(static_cast<std::size_t>(groupCount));
        for (std::int32_t g = 1; g <= groupCount; ++g) {
            const std::int32_t s = matcher->start(g, status);
            const std::int32_t e = matcher->end(g, status);
            if (U_FAILURE(status) || s < 0)
                m.groups.push_back(std::nullopt);
            else
                m.groups.push_back(Span{s, e});
            status = U_ZERO_ERROR;
        }
        result.matches.push_back(std::move(m));
        if (firstOnly) break;
    }
    return result;
}

} // namespace KsVim
