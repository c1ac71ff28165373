// The / ? and : prompts and searching the buffer.
#include "KsVim/EngineCore.hpp"
#include "KsVim/VimRegex.hpp"

#include <algorithm>

namespace KsVim {

void EngineCore::startSearch(bool forward, std::optional<Cmd> pendingCmd) {
    searchReturnMode = mode;
    searchForward = forward;
    searchBuffer.clear();
    searchPendingCmd = std::move(pendingCmd);
    mode = Mode::search;
}

void EngineCore::startCommandLine(const std::string& prefill) {
    Mode returnMode = mode;
    if (mode == Mode::visual || mode == Mode::visualLine) {
        lastVisual = LastVisual{mode, anchor, cursor};
        cursor = std::min(cursor, anchor);
        returnMode = Mode::normal;
    }
    searchReturnMode = returnMode;
    searchBuffer = Text(prefill);
    mode = Mode::command;
}

namespace {

// Typing into either prompt: characters and tabs append, Backspace removes the last one.
// Answers false for the keys each prompt treats its own way.
bool editPromptText(Text& buffer, const Key& key) {
    switch (key.kind) {
    case Key::Kind::character:
        buffer.push_back(key.ch);
        return true;
    case Key::Kind::tab:
        buffer.push_back(Character(U'\t'));
        return true;
    case Key::Kind::backspace:
        if (buffer.empty()) return false;
        buffer.pop_back();
        return true;
    case Key::Kind::ctrl:
    case Key::Kind::special:
        return true; // ignored: the arrows do not move inside a prompt
    default:
        return false;
    }
}

} // namespace

void EngineCore::handleSearchEntry(const Key& key) {
    if (editPromptText(searchBuffer, key)) return;
    switch (key.kind) {
    case Key::Kind::enter:
        finishSearch();
        return;
    case Key::Kind::esc:
        searchBuffer.clear();
        [[fallthrough]];
    default: // Backspace on an empty prompt
        mode = searchReturnMode;
        searchPendingCmd.reset();
        return;
    }
}

void EngineCore::handleCommandEntry(const Key& key) {
    if (editPromptText(searchBuffer, key)) return;
    switch (key.kind) {
    case Key::Kind::enter: {
        const std::string line = searchBuffer.str();
        searchBuffer.clear();
        mode = Mode::normal;
        executeEx(line);
        return;
    }
    case Key::Kind::esc:
        searchBuffer.clear();
        [[fallthrough]];
    default: // Backspace on an empty prompt
        mode = searchReturnMode;
        return;
    }
}

void EngineCore::finishSearch() {
    mode = searchReturnMode;
    std::string pattern = searchBuffer.str();
    if (pattern.empty() && lastSearch) pattern = lastSearch->pattern;
    searchBuffer.clear();
    std::optional<Cmd> waiting = std::move(searchPendingCmd);
    searchPendingCmd.reset();
    if (pattern.empty()) {
        fail();
        return;
    }
    lastSearch = LastSearch{pattern, searchForward};
    const std::optional<Index> m = searchMatch(pattern, searchForward, cursor);
    if (!m) {
        fail();
        return;
    }

    if (waiting && waiting->op) {
        const Operator op = *waiting->op;
        snapshot();
        if (auto range = rangeFromResult(MotionResult{.pos = *m,
                                                      .inclusive = false,
                                                      .span = Span::charwise,
                                                      .keepColumn = false,
                                                      .column = std::nullopt}))
            applyOperator(op, *range, waiting->reg, 1, false);
        if (mode != Mode::insert && textUnchangedSinceSnapshot()) dropSnapshot();

        // Repeating applies the operator up to the next match of the last search. A yank is
        // not a change, so it leaves the record of the last change alone.
        Cmd record;
        record.reg = waiting->reg;
        record.op = op;
        record.target = Cmd::Target::ofMotion(Motion{MotionId::searchNext, std::nullopt});
        if (mode == Mode::insert) {
            currentCmd = record;
        } else if (!replaying && op != Operator::yank && !lastCommandFailed) {
            lastCmd = record;
            lastInsertKeys.clear();
        }
        return;
    }

    cursor = mode == Mode::normal ? text.normalClamp(*m) : *m;
    updateCurswant();
}

namespace {

// Character indices where the pattern's matches start, in order, into `starts`. False when
// matching ran out of time (a pattern that backtracks without end).
bool matchStarts(const CompiledPattern* compiled, const Utf16Text& u, std::vector<Index>& starts) {
    starts.clear();
    if (!u.valid) return true;
    if (!compiled) return true;
    const CompiledPattern::Result result = compiled->findAll(u.units);
    if (result.timedOut) return false;
    starts.reserve(result.matches.size());
    for (const CompiledPattern::Match& m : result.matches) {
        // A match that begins inside a character (on a combining mark) is no position.
        if (std::optional<std::int64_t> i = u.characterAt(m.whole.start)) starts.push_back(*i);
    }
    return true;
}

// The length of a pattern that is plain text whose occurrences cannot overlap (no start of it is
// also an end of it): its matches are then exactly its occurrences, each decided by the
// characters it covers, so an edit changes only the matches that touch it. Absent for any other.
std::optional<Index> plainTextLength(const std::string& pattern) {
    if (pattern.empty()) return std::nullopt;
    for (char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           std::string_view(" _-,:;'\"!@#%&=<>").find(c) != std::string_view::npos;
        if (!plain) return std::nullopt;
    }
    for (std::size_t k = 1; k < pattern.size(); ++k)
        if (pattern.compare(0, k, pattern, pattern.size() - k, k) == 0) return std::nullopt;
    return static_cast<Index>(pattern.size());
}

// Where plain ASCII text (as plainTextLength takes it) occurs next in the search's direction from
// `from`, round the end, found by reading the chunks directly: a search stops reading where the
// nearest occurrence is. Undecided when a character of several code points near a candidate
// could hold part of it: the matcher decides those.
struct PlainScan {
    bool decided = true;
    std::optional<Index> found; // decided: the occurrence, or none anywhere
};

PlainScan scanPlainText(const Text& text, std::string_view literal, Index from, bool forward) {
    const auto first = static_cast<char32_t>(static_cast<unsigned char>(literal.front()));
    const Index count = text.count();
    from = std::clamp<Index>(from, 0, count);
    PlainScan scan;
    // Looks at the character at index i; false once the scan is over.
    auto look = [&](const Character& c, Index i) {
        if (!c.isSingle()) {
            for (char32_t cp : c.codePoints())
                if (cp == first) scan.decided = false;
            return scan.decided;
        }
        if (c.first() != first) return true;
        for (std::size_t k = 1; k < literal.size(); ++k) {
            const Index j = i + static_cast<Index>(k);
            if (j >= count) return true;
            const Character& d = text.at(j);
            if (!d.isSingle()) {
                scan.decided = false;
                return false;
            }
            if (d.first() != static_cast<char32_t>(static_cast<unsigned char>(literal[k]))) return true;
        }
        scan.found = i;
        return false;
    };
    auto walk = [&](Index a, Index b) {
        if (a >= b || !scan.decided || scan.found) return;
        const Text::Direction direction = forward ? Text::Direction::forward : Text::Direction::backward;
        text.walkChunks(a, b, direction, [&](const Character* p, std::size_t n, Index start) {
            if (forward) {
                for (std::size_t i = 0; i < n; ++i)
                    if (!look(p[i], start + static_cast<Index>(i))) return false;
            } else {
                for (std::size_t i = n; i-- > 0;)
                    if (!look(p[i], start + static_cast<Index>(i))) return false;
            }
            return true;
        });
    };
    // As the match starts are taken: forward the first after `from`, else the first of all;
    // backward the last before `from`, else the last of all.
    if (forward) {
        walk(std::min(from + 1, count), count);
        walk(0, std::min(from + 1, count));
    } else {
        walk(0, from);
        walk(from, count);
    }
    if (!scan.decided) scan.found.reset();
    return scan;
}

// Brings the match starts of a plain-text pattern from `before` to `after` by matching again
// only around the stretch that changed.
bool updatePlainStarts(const CompiledPattern* compiled, Index length, const Text& before, const Text& after,
                       std::vector<Index>& starts) {
    const std::optional<Text::Change> change = before.changeTo(after);
    if (!change) return true;
    if (!compiled) return false;
    // An occurrence starting at s covers at most the characters [s, s + length).
    const Index low = std::max<Index>(change->from - length + 1, 0);
    const Index high = std::min(after.count(), change->afterEnd + length - 1);
    Utf16Text window;
    window.assign(after, static_cast<std::size_t>(low), static_cast<std::size_t>(high));
    if (!window.valid) return false;
    const CompiledPattern::Result result = compiled->findAll(window.units);
    if (result.timedOut) return false;
    std::vector<Index> fresh;
    for (const CompiledPattern::Match& m : result.matches) {
        const std::optional<std::int64_t> i = window.characterAt(m.whole.start);
        if (i && low + *i < change->afterEnd) fresh.push_back(low + *i);
    }
    const Index shift = change->afterEnd - change->end;
    const auto keptEnd = std::lower_bound(starts.begin(), starts.end(), low);
    const auto movedBegin = std::lower_bound(keptEnd, starts.end(), change->end);
    std::vector<Index> moved(movedBegin, starts.end());
    starts.erase(keptEnd, starts.end());
    starts.insert(starts.end(), fresh.begin(), fresh.end());
    for (Index s : moved) starts.push_back(s + shift);
    return true;
}

// The first stretch a search reads; each further one is twice as long, so a match far away
// costs about twice the distance to it and a near one costs a few lines.
constexpr Index kFirstWindow = 2048;

// Where the line after the one holding i starts (the end of the text on the last line).
Index nextLineStart(const Text& text, Index i) {
    const Index e = text.lineEnd(i);
    return e < text.count() ? e + 1 : e;
}

// Match starts in [from, to), which are whole lines, in order. A match at `to` belongs to the
// next stretch, but for the end of the text. False when matching ran out of time.
bool startsInLines(const CompiledPattern& compiled, const Text& text, Index from, Index to, Utf16Text& units,
                   std::vector<Index>& starts) {
    starts.clear();
    units.assign(text, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    if (!units.valid) return true;
    const CompiledPattern::Result result = compiled.findAll(units.units);
    if (result.timedOut) return false;
    for (const CompiledPattern::Match& m : result.matches) {
        const std::optional<std::int64_t> i = units.characterAt(m.whole.start);
        if (!i) continue;
        const Index at = from + *i;
        if (at < to || to == text.count()) starts.push_back(at);
    }
    return true;
}

// A search for a pattern confined to lines, read in stretches of whole lines in the order the
// search meets them: from the line of `from` on, then around the end. It stops at the
// `count`-th match; when it reads the whole text first, `all` ends with every start in order.
struct StretchSearch {
    std::optional<Index> found;
    bool timedOut = false;
    bool complete = false;
    std::vector<Index> all;
};

template <typename Read>
StretchSearch searchByStretches(const Text& text, bool forward, Index from, Index count, Read&& read) {
    StretchSearch out;
    const Index n = text.count();
    const Index at = std::clamp<Index>(from, 0, n);
    // Forward: [pivot, n) then [0, pivot); backward: [0, pivot) down, then [pivot, n) down.
    const Index pivot = forward ? text.lineStart(at) : (at == n ? n : nextLineStart(text, at));
    struct Stretch {
        Index start;
        std::vector<Index> starts;
    };
    std::vector<Stretch> done;
    std::vector<Index> starts;
    Index seen = 0;
    Index window = kFirstWindow;
    // The part of the search order a stretch adds: matches past `from` in the first lap, all of
    // them in the second (matches on the far side of `from` in the first lap come last of all).
    auto take = [&](const std::vector<Index>& got, bool firstLap) -> std::optional<Index> {
        if (forward) {
            for (Index s : got)
                if ((!firstLap || s > from) && ++seen == count) return s;
        } else {
            for (auto it = got.rbegin(); it != got.rend(); ++it)
                if ((!firstLap || *it < from) && ++seen == count) return *it;
        }
        return std::nullopt;
    };
    auto readStretch = [&](Index a, Index b, bool firstLap) -> bool {
        if (!read(a, b, starts)) {
            out.timedOut = true;
            return true;
        }
        window = std::min<Index>(window * 2, n);
        out.found = take(starts, firstLap);
        done.push_back(Stretch{a, starts});
        return out.found.has_value();
    };
    using Span = std::pair<Index, Index>;
    const Span near = forward ? Span{pivot, n} : Span{0, pivot};
    const Span far = forward ? Span{0, pivot} : Span{pivot, n};
    const Span order[2] = {near, far};
    for (int lap = 0; lap < 2; ++lap) {
        const auto [a, b] = order[lap];
        if (forward) {
            for (Index cur = a; cur < b;) {
                const Index end = cur + window >= b ? b : nextLineStart(text, cur + window - 1);
                if (readStretch(cur, end, lap == 0)) return out;
                cur = end;
            }
        } else {
            for (Index cur = b; cur > a;) {
                const Index start = cur - window <= a ? a : text.lineStart(cur - window);
                if (readStretch(start, cur, lap == 0)) return out;
                cur = start;
            }
        }
    }
    std::sort(done.begin(), done.end(), [](const Stretch& x, const Stretch& y) { return x.start < y.start; });
    for (const Stretch& r : done) out.all.insert(out.all.end(), r.starts.begin(), r.starts.end());
    out.complete = true;
    return out;
}

// Match starts in the whole lines [a, b), from what the cache read before where it can: only
// the lines outside its run are read, and a run they touch grows by them.
bool readLines(LinesRead& cache, const CompiledPattern& compiled, const Text& text, Index a, Index b,
               Utf16Text& units, std::vector<Index>& out) {
    std::vector<Index>& kept = cache.starts;
    const bool have = cache.version == text.version() && a <= cache.to && b >= cache.from;
    // The kept starts in [x, y) of its run (and one at the end of the text when y is that).
    auto keptIn = [&](Index x, Index y) {
        const auto first = std::lower_bound(kept.begin(), kept.end(), x);
        const auto last = y == text.count() ? kept.end() : std::lower_bound(first, kept.end(), y);
        return std::vector<Index>(first, last);
    };
    if (have && a >= cache.from && b <= cache.to) {
        out = keptIn(a, b);
        return true;
    }
    std::vector<Index> fresh;
    if (have && a < cache.from && b <= cache.to) {
        if (!startsInLines(compiled, text, a, cache.from, units, fresh)) return false;
        out = fresh;
        const std::vector<Index> rest = keptIn(cache.from, b);
        out.insert(out.end(), rest.begin(), rest.end());
        kept.insert(kept.begin(), fresh.begin(), fresh.end());
        cache.from = a;
        return true;
    }
    if (have && a >= cache.from && b > cache.to) {
        if (!startsInLines(compiled, text, cache.to, b, units, fresh)) return false;
        out = keptIn(a, cache.to);
        out.insert(out.end(), fresh.begin(), fresh.end());
        kept.insert(kept.end(), fresh.begin(), fresh.end());
        cache.to = b;
        return true;
    }
    if (!startsInLines(compiled, text, a, b, units, out)) return false;
    cache.version = text.version();
    cache.from = a;
    cache.to = b;
    kept = out;
    return true;
}

} // namespace

const CompiledPattern* EngineCore::compilePattern(const std::string& pattern, bool ignoreCase) {
    PatternCache& cache = patternCache;
    if (!cache.valid || cache.pattern != pattern || cache.ignoreCase != ignoreCase) {
        cache.compiled = CompiledPattern::compileVim(pattern, ignoreCase);
        cache.pattern = pattern;
        cache.ignoreCase = ignoreCase;
        cache.valid = true;
    }
    return cache.compiled ? &*cache.compiled : nullptr;
}

std::optional<Index> EngineCore::searchMatch(const std::string& pattern, bool forward, Index from) {
    return searchMatchNth(pattern, forward, from, 1);
}

std::optional<Index> EngineCore::searchMatchNth(const std::string& pattern, bool forward, Index from,
                                                Index count) {
    auto found = std::find_if(searchCaches.begin(), searchCaches.end(),
                              [&](const SearchCache& c) { return c.pattern == pattern; });
    if (found == searchCaches.end()) {
        if (searchCaches.size() >= kSearchCaches) searchCaches.pop_back();
        searchCaches.insert(searchCaches.begin(), SearchCache{pattern, std::nullopt, {}, Text(), {}});
    } else if (found != searchCaches.begin()) {
        std::rotate(searchCaches.begin(), found, found + 1);
    }
    SearchCache& cache = searchCaches.front();
    if (cache.version && *cache.version != text.version()) {
        if (std::optional<Index> length = plainTextLength(pattern)) {
            if (updatePlainStarts(compilePattern(pattern), *length, cache.startsOf, text, cache.starts)) {
                cache.startsOf = text;
                cache.version = text.version();
            }
        }
    }
    if (cache.version != text.version() && plainTextLength(pattern)) {
        // Plain text is found in the chunks themselves: no matcher, no text in UTF-16.
        const PlainScan scan = scanPlainText(text, pattern, from, forward);
        if (scan.decided && !scan.found) {
            cache.starts.clear();
            cache.version = text.version();
            cache.startsOf = text;
        } else if (scan.decided && count <= 1) {
            return scan.found;
        }
    }
    if (cache.version != text.version() && !text.empty()) {
        // A pattern that stays inside lines is looked for near the cursor first: a search on a
        // large field then reads a few lines, not the whole text.
        const CompiledPattern* compiled = compilePattern(pattern);
        if (compiled && compiled->confinedToLines()) {
            Utf16Text units;
            StretchSearch s = searchByStretches(text, forward, from, std::max<Index>(count, 1),
                                                [&](Index a, Index b, std::vector<Index>& out) {
                                                    return readLines(cache.read, *compiled, text, a, b, units, out);
                                                });
            if (s.timedOut) {
                fail();
                return std::nullopt;
            }
            if (!s.complete) return s.found;
            cache.starts = std::move(s.all);
            cache.version = text.version();
            cache.startsOf = text;
        }
    }
    if (cache.version != text.version()) {
        cache.version.reset();
        if (unitsReady)
            searchUnits.update(unitsOf, text);
        else
            searchUnits.assign(text, 0, text.size());
        unitsOf = text;
        unitsReady = true;
        if (!matchStarts(compilePattern(pattern), searchUnits, cache.starts)) {
            fail();
            return std::nullopt;
        }
        cache.version = text.version();
        cache.startsOf = text;
    }
    const std::vector<Index>& starts = cache.starts;
    if (starts.empty()) return std::nullopt;
    const Index n = static_cast<Index>(starts.size());
    // Each further search steps to the neighbouring start, wrapping around the buffer, so the
    // count-th search lands count - 1 places on from the first.
    const Index steps = (std::max<Index>(count, 1) - 1) % n;
    if (forward) {
        const Index first = std::upper_bound(starts.begin(), starts.end(), from) - starts.begin();
        return starts[static_cast<std::size_t>((first % n + steps) % n)];
    }
    Index first = (std::lower_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
    if (first < 0) first = n - 1;
    return starts[static_cast<std::size_t>(((first - steps) % n + n) % n)];
}

} // namespace KsVim
