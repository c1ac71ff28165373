// What a field and its history hold in memory.
#include "BenchmarkText.hpp"

#include <benchmark/benchmark.h>

using namespace KsVim;
using KsVimBench::residentBytes;

namespace {

std::size_t bufferBytes(const VimEngine& e) {
    std::unordered_set<const void*> seen;
    return e.text.heapBytes(seen);
}

// 1,000 small edits spread over the field, each its own undo step.
void historyOfSmallEdits(benchmark::State& state) {
    const std::string text = KsVimBench::makeText(static_cast<std::size_t>(state.range(0)));
    const std::vector<Key> edit = VimEngine::keysFromNotation("x7jw");
    double resident = 0;
    double growth = 0;
    std::size_t history = 0;
    std::size_t buffer = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        {
            VimEngine e(text, 0);
            for (int i = 0; i < 1000; ++i)
                for (const Key& k : edit) e.handle(k);
            history = EngineTestPeer::undoMemory(e);
            buffer = bufferBytes(e);
            resident = residentBytes();
            growth = resident - before;
        }
    }
    state.counters["historyBytes"] = static_cast<double>(history);
    state.counters["bytesPerCharacter"] = static_cast<double>(buffer) / static_cast<double>(state.range(0));
    state.counters["residentBytes"] = resident;
    state.counters["residentGrowthBytes"] = growth;
}

// 1,000 substitutions over the whole field, alternating so every line changes every time.
void alternatingSubstitutes(benchmark::State& state) {
    const std::string text = KsVimBench::makeText(static_cast<std::size_t>(state.range(0)));
    const std::vector<Key> there = VimEngine::keysFromNotation(":%s/a/b/g<CR>");
    const std::vector<Key> back = VimEngine::keysFromNotation(":%s/b/a/g<CR>");
    double resident = 0;
    double growth = 0;
    std::size_t history = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        {
            VimEngine e(text, 0);
            for (int i = 0; i < 500; ++i) {
                for (const Key& k : there) e.handle(k);
                for (const Key& k : back) e.handle(k);
            }
            history = EngineTestPeer::undoMemory(e);
            resident = residentBytes();
            growth = resident - before;
        }
    }
    state.counters["historyBytes"] = static_cast<double>(history);
    state.counters["residentBytes"] = resident;
    state.counters["residentGrowthBytes"] = growth;
}

} // namespace

BENCHMARK(historyOfSmallEdits)->Arg(1'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(alternatingSubstitutes)->Arg(1'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);
