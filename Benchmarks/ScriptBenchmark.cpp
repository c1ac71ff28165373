// The cost of each key in a long mixed editing session, and of single commands as the text grows.
#include "BenchmarkText.hpp"
#include "VimComparison.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>

using namespace KsVim;
using KsVimBench::makeText;
using KsVimBench::seconds;

namespace {

std::vector<Key> mixedScript(std::size_t keys) {
    std::vector<Key> out;
    for (const std::string& token : KsVimBench::mixedScriptTokens(keys))
        for (const Key& k : VimEngine::keysFromNotation(token))
            out.push_back(k);
    out.resize(keys);
    return out;
}

// Runs the 10,001-key script over a fresh field each iteration, timing every key on its own.
void mixedScriptPerKey(benchmark::State& state) {
    const std::string text = makeText(static_cast<std::size_t>(state.range(0)));
    const std::vector<Key> script = mixedScript(10'001);
    double slowest = 0;
    double total = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        VimEngine e(text, static_cast<Index>(text.size() / 2));
        double elapsed = 0;
        for (const Key& k : script) {
            const auto start = std::chrono::steady_clock::now();
            e.handle(k);
            const double took = seconds(std::chrono::steady_clock::now() - start);
            elapsed += took;
            slowest = std::max(slowest, took);
        }
        if (e.mode != Mode::normal) e.enterNormal();
        state.SetIterationTime(elapsed);
        total += elapsed;
        keys += script.size();
    }
    state.counters["usPerKey"] = total / static_cast<double>(keys) * 1e6;
    state.counters["slowestKeyUs"] = slowest * 1e6;
    state.counters["keysPerSecond"] = static_cast<double>(keys) / total;
}

// One command timed on its own; `setup` runs untimed before it and `restore` untimed after, so
// the text looks the same to every repetition.
void timedCommand(benchmark::State& state, const char* setup, const char* command, const char* restore) {
    const std::string text = makeText(static_cast<std::size_t>(state.range(0)));
    VimEngine e(text, static_cast<Index>(text.size() / 2));
    const std::vector<Key> before = VimEngine::keysFromNotation(setup);
    const std::vector<Key> keys = VimEngine::keysFromNotation(command);
    const std::vector<Key> after = VimEngine::keysFromNotation(restore);
    for (const Key& k : VimEngine::keysFromNotation("/fox<CR>yyx")) e.handle(k);
    for (auto _ : state) {
        for (const Key& k : before) e.handle(k);
        const auto start = std::chrono::steady_clock::now();
        for (const Key& k : keys) e.handle(k);
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
        for (const Key& k : after) e.handle(k);
    }
    state.counters["characters"] = static_cast<double>(state.range(0));
}

void commandX(benchmark::State& state) { timedCommand(state, "", "x", "u"); }
void commandDd(benchmark::State& state) { timedCommand(state, "", "dd", "u"); }
void commandP(benchmark::State& state) { timedCommand(state, "", "p", "u"); }
void commandUndo(benchmark::State& state) { timedCommand(state, "x", "u", ""); }
void commandRedo(benchmark::State& state) { timedCommand(state, "xu", "<C-r>", "u"); }
void commandRepeat(benchmark::State& state) { timedCommand(state, "", ".", "u"); }
void commandN(benchmark::State& state) { timedCommand(state, "", "n", ""); }
// A search right after an edit, for a pattern whose matches cannot be carried over the edit:
// it reads from the cursor on, not the whole text.
void commandSearchAfterEdit(benchmark::State& state) { timedCommand(state, "x", "/\\<lazy\\><CR>", "u"); }
// A text without an empty line: each motion crosses the whole text.
void commandParagraphs(benchmark::State& state) { timedCommand(state, "", "}{", ""); }

} // namespace

BENCHMARK(mixedScriptPerKey)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);

#define KSVIM_SCALING(name) BENCHMARK(name)->Arg(1'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMicrosecond)
KSVIM_SCALING(commandX);
KSVIM_SCALING(commandDd);
KSVIM_SCALING(commandP);
KSVIM_SCALING(commandUndo);
KSVIM_SCALING(commandRedo);
KSVIM_SCALING(commandRepeat);
KSVIM_SCALING(commandN);
KSVIM_SCALING(commandParagraphs);
KSVIM_SCALING(commandSearchAfterEdit);

// The benchmarks, then the engine beside Vim. "--vim-only" skips the benchmarks, "--no-vim" the
// comparison; "--child=..." runs one measurement that needs a process of its own.
int main(int argc, char** argv) {
    bool benchmarks = true;
    bool vim = true;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--child=first-search") return KsVimBench::firstSearchChild();
        if (arg.rfind("--child=memory:", 0) == 0) return KsVimBench::memoryChild(arg.substr(15));
        if (arg == "--vim-only") {
            benchmarks = false;
        } else if (arg == "--no-vim") {
            vim = false;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    if (benchmarks) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (vim) KsVimBench::compareWithVim(std::filesystem::read_symlink("/proc/self/exe").c_str());
    return 0;
}
