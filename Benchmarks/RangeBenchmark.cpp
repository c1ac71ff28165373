// Whole-range commands over every line of a field of short lines.
#include "BenchmarkText.hpp"

#include <benchmark/benchmark.h>

#include <optional>

using namespace KsVim;

namespace {

// The argument is the number of lines: 80 short lines are about 1,000 characters. The field is
// made and destroyed outside the timing.
void rangeCommand(benchmark::State& state, const char* keys) {
    const std::string text = KsVimBench::makeLines(static_cast<std::size_t>(state.range(0)));
    // Parsed once, before the loop, so reading the key notation is not part of the measured time.
    const std::vector<Key> script = VimEngine::keysFromNotation(keys);
    std::optional<VimEngine> e;
    for (auto _ : state) {
        state.PauseTiming();
        // The old field is destroyed while the clock is stopped; each run then starts from the
        // unchanged text with the cursor at 0, as the commands alter the lines.
        e.reset();
        e.emplace(text, 0);
        state.ResumeTiming();
        for (const Key& k : script)
            e->handle(k);
        benchmark::DoNotOptimize(e->characterCount());
    }
    e.reset();
    state.counters["lines"] = static_cast<double>(state.range(0));
}

void globalCopy(benchmark::State& state) { rangeCommand(state, ":g/./t.<CR>"); }
void globalMove(benchmark::State& state) { rangeCommand(state, ":g/^/m0<CR>"); }
void globalNormal(benchmark::State& state) { rangeCommand(state, ":g/./normal Ax<CR>"); }
// Changes only the first l of each line, as one substitution per matched line: "delta lull 3"
// becomes "deLta lull 3". substituteAll makes it "deLta LuLL 3" with a single command.
void globalSubstitute(benchmark::State& state) { rangeCommand(state, ":g/./s/l/L/<CR>"); }
void globalJoin(benchmark::State& state) { rangeCommand(state, ":g/./j<CR>"); }
void globalShift(benchmark::State& state) { rangeCommand(state, ":g/./><CR>"); }
void joinAll(benchmark::State& state) { rangeCommand(state, ":%j<CR>"); }
void shiftAllRight(benchmark::State& state) { rangeCommand(state, ":%><CR>"); }
// The lines start without indent, so they are shifted right first to give the left shift something
// to remove. The time holds both; compare it with shiftAllRight.
void shiftAllLeft(benchmark::State& state) { rangeCommand(state, ":%><CR>:%<<CR>"); }
void substituteAll(benchmark::State& state) { rangeCommand(state, ":%s/l/L/g<CR>"); }
void visualShiftAll(benchmark::State& state) { rangeCommand(state, "ggVG>"); }

} // namespace

// The same two sizes for every command keep the rows comparable. 20,000 lines are 250 times 80, so
// a time that grows much more than that is worse than linear.
#define KSVIM_RANGE(name) BENCHMARK(name)->Arg(80)->Arg(20'000)->Unit(benchmark::kMillisecond)
KSVIM_RANGE(globalCopy);
KSVIM_RANGE(globalMove);
KSVIM_RANGE(globalNormal);
KSVIM_RANGE(globalSubstitute);
KSVIM_RANGE(globalJoin);
KSVIM_RANGE(globalShift);
KSVIM_RANGE(joinAll);
KSVIM_RANGE(shiftAllRight);
KSVIM_RANGE(shiftAllLeft);
KSVIM_RANGE(substituteAll);
KSVIM_RANGE(visualShiftAll);
