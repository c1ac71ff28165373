// What loading a host's text costs: a whole new text, the same text again, and a text with one
// small change, on fields of CJK, emoji sequences and combining marks.
#include "BenchmarkText.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace KsVim;

using KsVimBench::makeNonAsciiText;

namespace {

void report(benchmark::State& state, const std::string& text) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["characters"] = static_cast<double>(state.range(0));
    state.counters["bytesPerCharacter"] = static_cast<double>(text.size()) / static_cast<double>(state.range(0));
}

// A text that shares neither its start nor its end with the one held: every cluster is split.
void loadNewText(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string texts[] = {makeNonAsciiText(n) + "a", makeNonAsciiText(n, 1) + "b"};
    VimEngine e;
    std::size_t k = 0;
    for (auto _ : state) {
        e.load(texts[k++ % 2], 0);
        benchmark::DoNotOptimize(e.characterCount());
    }
    report(state, texts[0]);
}

// The text the engine holds already: compared, not split.
void loadSameText(benchmark::State& state) {
    const std::string text = makeNonAsciiText(static_cast<std::size_t>(state.range(0)));
    VimEngine e(text, 0);
    for (auto _ : state) {
        e.load(text, 0);
        benchmark::DoNotOptimize(e.characterCount());
    }
    report(state, text);
}

void syncUnchanged(benchmark::State& state) {
    const std::string text = makeNonAsciiText(static_cast<std::size_t>(state.range(0)));
    VimEngine e(text, 0);
    for (auto _ : state) {
        e.syncFromHost(text, 10);
        benchmark::DoNotOptimize(e.characterCount());
    }
    report(state, text);
}

// The host typed one character in the middle (and then took it back): each sync sees a
// text that differs from the engine's by one inserted or removed cluster.
void syncChanged(benchmark::State& state) {
    const std::string text = makeNonAsciiText(static_cast<std::size_t>(state.range(0)));
    std::string typed = text;
    // A mark at the end of a line mid-text: it joins the character before it. (At an arbitrary
    // byte it could cut a character in two, and the sync would measure a malformed text.)
    typed.insert(text.find('\n', text.size() / 2), "\xcc\x81");
    VimEngine e(text, 0);
    bool flip = false;
    for (auto _ : state) {
        e.syncFromHost(flip ? text : typed, 10);
        flip = !flip;
        benchmark::DoNotOptimize(e.characterCount());
    }
    report(state, text);
}

// The engine changed the text and handed it out; the host writes it and syncs it back (the
// common round after every edit key), at times with a character of its own typed mid-text.
void syncAfterEngineEdit(benchmark::State& state) {
    const std::string text = makeNonAsciiText(static_cast<std::size_t>(state.range(0)));
    VimEngine e(text, static_cast<Index>(state.range(0) / 2));
    const Key x = Key::character(Character(U'x'));
    const Key u = Key::character(Character(U'u'));
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        e.handle(flip ? u : x);
        flip = !flip;
        const std::string handed = e.textString();
        state.ResumeTiming();
        e.syncFromHost(handed, e.cursor);
        benchmark::DoNotOptimize(e.characterCount());
    }
    report(state, text);
}

// textString() right after an edit: the whole text assembled from the chunks.
void textStringAfterEdit(benchmark::State& state) {
    const std::string text = KsVimBench::makeText(static_cast<std::size_t>(state.range(0)));
    VimEngine e(text, static_cast<Index>(state.range(0) / 2));
    const Key x = Key::character(Character(U'x'));
    const Key u = Key::character(Character(U'u'));
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        e.handle(flip ? u : x);
        flip = !flip;
        state.ResumeTiming();
        benchmark::DoNotOptimize(e.textString());
    }
    report(state, text);
}

} // namespace

BENCHMARK(syncAfterEngineEdit)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(textStringAfterEdit)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(loadNewText)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(loadSameText)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(syncUnchanged)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(syncChanged)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
