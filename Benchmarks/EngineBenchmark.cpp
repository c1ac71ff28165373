// Keys per second on ordinary and large fields, and what a long undo history costs.
#include "BenchmarkText.hpp"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

using namespace KsVim;

namespace {

using KsVimBench::makeText;

// Each iteration types one letter and erases it, so the text has its starting length again before
// the next and the field does not grow with the iteration count. Two keys an iteration make the
// items two per iteration.
void insertTyping(benchmark::State& state) {
    const std::string text = makeText(static_cast<std::size_t>(state.range(0)));
    VimEngine e(text, static_cast<Index>(text.size() / 2));
    e.simulateInsert = true;
    e.enterInsertMode();
    const Key a = Key::character(Character(U'a'));
    const Key bs = Key::backspace();
    for (auto _ : state) {
        e.handle(a);
        e.handle(bs);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}

// The undo puts back what x removed, so each iteration starts from the same text; the rate covers
// the two keys together, not either alone.
void normalChangeAndUndo(benchmark::State& state) {
    const std::string text = makeText(static_cast<std::size_t>(state.range(0)));
    VimEngine e(text, static_cast<Index>(text.size() / 2));
    const Key x = Key::character(Character(U'x'));
    const Key u = Key::character(Character(U'u'));
    for (auto _ : state) {
        e.handle(x);
        e.handle(u);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}

void undoHistoryMemory(benchmark::State& state) {
    const std::string text = makeText(100'000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        VimEngine e(text, 50'000);
        const Key x = Key::character(Character(U'x'));
        const Key j = Key::character(Character(U'j'));
        for (int i = 0; i < 1000; ++i) {
            e.handle(x);
            e.handle(j);
        }
        // Read while the engine still lives. Each iteration builds its own engine and history, so
        // the counter shows the last one rather than a sum.
        bytes = EngineTestPeer::undoMemory(e);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["undoBytes"] = static_cast<double>(bytes);
    // Worked out from the text, not measured: the text is ASCII, so its byte count is also its
    // character count.
    state.counters["bufferBytes"] = static_cast<double>(text.size() * sizeof(Character));
}

// One ex command line over a whole 100,000-character field; every line holds an x. The field
// is made and destroyed outside the timing.
void runExLine(benchmark::State& state, const char* line) {
    // The 59-character line fits 1,694 times (99,946 characters), each with one x in "fox", and 54
    // padding x's make up the last line. A substitution with the g flag therefore has 1,748
    // matches.
    const std::string text = makeText(100'000);
    std::optional<VimEngine> e;
    for (auto _ : state) {
        state.PauseTiming();
        e.reset();
        e.emplace(text, 0);
        state.ResumeTiming();
        e->feed(line);
        benchmark::DoNotOptimize(e->characterCount());
    }
    // The last engine goes here, after the loop, so its destruction is not timed either.
    e.reset();
}

void exSubstituteAll(benchmark::State& state) { runExLine(state, ":%s/x/y/g<CR>"); }

void exGlobalDelete(benchmark::State& state) { runExLine(state, ":g/x/d<CR>"); }

} // namespace

BENCHMARK(insertTyping)->Arg(1'000)->Arg(100'000);
BENCHMARK(normalChangeAndUndo)->Arg(1'000)->Arg(100'000);
// The iteration count is fixed because one iteration already handles 2,000 keys.
BENCHMARK(undoHistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

// One Normal-mode key over and over on a 100,000-character buffer.
void runKeys(benchmark::State& state, Index cursor, const std::vector<Key>& keys) {
    const std::string text = makeText(100'000);
    VimEngine e(text, cursor);
    for (auto _ : state) {
        for (const Key& k : keys) e.handle(k);
        // 200 characters are more than three lines, so a motion is sent back before it runs out of
        // text, where it would measure a key that cannot move. From 50,000 the cursor travels to
        // 99,800.
        if (e.cursor >= static_cast<Index>(text.size()) - 200) {
            // Back to the middle, outside the timing: the keys are what is measured.
            state.PauseTiming();
            e.load(text, cursor);
            state.ResumeTiming();
        }
    }
    // Counts keys, not iterations: dd with its undo is three items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}

void wordMotion(benchmark::State& state) { runKeys(state, 50'000, {Key::character(Character(U'w'))}); }

void lineDown(benchmark::State& state) { runKeys(state, 50'000, {Key::character(Character(U'j'))}); }

void deleteLineAndUndo(benchmark::State& state) {
    const Key d = Key::character(Character(U'd'));
    runKeys(state, 50'000, {d, d, Key::character(Character(U'u'))});
}

void undoRedo(benchmark::State& state) {
    const std::string text = makeText(100'000);
    VimEngine e(text, 50'000);
    const Key x = Key::character(Character(U'x'));
    // Leaves a history to work on. The loop then undoes and redoes only the newest change, so the
    // depth stays the same throughout.
    for (int i = 0; i < 100; ++i) e.handle(x);
    const Key u = Key::character(Character(U'u'));
    const Key redo = Key::ctrl(Character(U'r'));
    for (auto _ : state) {
        e.handle(u);
        e.handle(redo);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}

} // namespace

BENCHMARK(wordMotion);
BENCHMARK(lineDown);
BENCHMARK(deleteLineAndUndo);
BENCHMARK(undoRedo);

BENCHMARK(exSubstituteAll)->Unit(benchmark::kMillisecond);
BENCHMARK(exGlobalDelete)->Unit(benchmark::kMillisecond);

