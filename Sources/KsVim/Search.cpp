// The / ? and : prompts and searching the buffer.
#include "KsVim/VimEngine.hpp"
#include "KsVim/VimRegex.hpp"

#include <algorithm>

namespace KsVim {

void VimEngine::startSearch(bool forward, std::optional<Cmd> pendingCmd) {
    searchReturnMode = mode;
    searchForward = forward;
    searchBuffer.clear();
    searchPendingCmd = std::move(pendingCmd);
    mode = Mode::search;
}

void VimEngine::startCommandLine(const std::string& prefill) {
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

void VimEngine::handleSearchEntry(const Key& key) {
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

void VimEngine::handleCommandEntry(const Key& key) {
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

void VimEngine::finishSearch() {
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
        const std::string op = *waiting->op;
        snapshot();
        if (auto range = rangeFromResult(MotionResult{*m, false, false, false, std::nullopt}))
            applyOperator(op, *range, waiting->reg, 1, false);
        if (mode != Mode::insert && textUnchangedSinceSnapshot()) dropSnapshot();

        // Repeating applies the operator up to the next match of the last search. A yank is
        // not a change, so it leaves the record of the last change alone.
        Cmd record;
        record.reg = waiting->reg;
        record.op = op;
        record.target = Cmd::Target::ofMotion(Motion{"n", std::nullopt});
        if (mode == Mode::insert) {
            currentCmd = record;
        } else if (!replaying && op != "y" && !lastCommandFailed) {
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

} // namespace

const CompiledPattern* VimEngine::compilePattern(const std::string& pattern, bool ignoreCase) {
    PatternCache& cache = patternCache;
    if (!cache.valid || cache.pattern != pattern || cache.ignoreCase != ignoreCase) {
        cache.compiled = CompiledPattern::compileVim(pattern, ignoreCase);
        cache.pattern = pattern;
        cache.ignoreCase = ignoreCase;
        cache.valid = true;
    }
    return cache.compiled ? &*cache.compiled : nullptr;
}

std::optional<Index> VimEngine::searchMatch(const std::string& pattern, bool forward, Index from) {
    return searchMatchNth(pattern, forward, from, 1);
}

std::optional<Index> VimEngine::searchMatchNth(const std::string& pattern, bool forward, Index from, Index count) {
    auto found = std::find_if(searchCaches.begin(), searchCaches.end(),
                              [&](const SearchCache& c) { return c.pattern == pattern; });
    if (found == searchCaches.end()) {
        if (searchCaches.size() >= kSearchCaches) searchCaches.pop_back();
        searchCaches.insert(searchCaches.begin(), SearchCache{pattern, std::nullopt, {}, Text()});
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
