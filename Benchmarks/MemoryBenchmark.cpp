// What a field and its history hold in memory. Each measurement runs in a process of its own,
// so the figures do not depend on what ran before it.
#include "BenchmarkText.hpp"
#include "VimComparison.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace KsVim;
using KsVimBench::residentBytes;

namespace KsVimBench {

namespace {

std::size_t bufferBytes(const VimEngine& e) {
    std::unordered_set<const void*> seen;
    return e.text.heapBytes(seen);
}

struct Figures {
    double history = 0;  // the history's own chunks, as the engine counts them
    double buffer = 0;   // the buffer's chunks
    double resident = 0; // the process after the edits
    double growth = 0;   // from just before the field was made
};

void printFigures(const Figures& f, std::size_t characters) {
    std::printf("historyBytes %.0f\n", f.history);
    std::printf("bytesPerCharacter %.4f\n", f.buffer / static_cast<double>(characters));
    std::printf("residentBytes %.0f\n", f.resident);
    std::printf("residentGrowthBytes %.0f\n", f.growth);
    // The history counted against what the process grew by (with the buffer): near 1 when the
    // count of the history's own memory is right.
    std::printf("estimateOverGrowth %.4f\n", f.growth > 0 ? (f.history + f.buffer) / f.growth : 0.0);
}

// 1,000 small edits spread over the field, each its own undo step.
Figures smallEdits(std::size_t characters) {
    const std::string text = makeText(characters);
    const std::vector<Key> edit = VimEngine::keysFromNotation("x7jw");
    Figures f;
    { VimEngine warm; } // ICU's data, loaded by the process's first engine, is not the field's
    const double before = residentBytes();
    VimEngine e(text, 0);
    for (int i = 0; i < 1000; ++i)
        for (const Key& k : edit)
            e.handle(k);
    f.history = static_cast<double>(EngineTestPeer::undoMemory(e));
    f.buffer = static_cast<double>(bufferBytes(e));
    f.resident = residentBytes();
    f.growth = f.resident - before;
    return f;
}

// 1,000 substitutions over the whole field, alternating so every line changes every time.
Figures alternatingSubstitutes(std::size_t characters) {
    const std::string text = makeText(characters);
    const std::vector<Key> there = VimEngine::keysFromNotation(":%s/a/b/g<CR>");
    const std::vector<Key> back = VimEngine::keysFromNotation(":%s/b/a/g<CR>");
    Figures f;
    { VimEngine warm; } // ICU's data, loaded by the process's first engine, is not the field's
    const double before = residentBytes();
    VimEngine e(text, 0);
    for (int i = 0; i < 500; ++i) {
        for (const Key& k : there)
            e.handle(k);
        for (const Key& k : back)
            e.handle(k);
    }
    f.history = static_cast<double>(EngineTestPeer::undoMemory(e));
    f.buffer = static_cast<double>(bufferBytes(e));
    f.resident = residentBytes();
    f.growth = f.resident - before;
    return f;
}

void runInChild(benchmark::State& state, const char* name) {
    const std::string which = std::string(name) + ":" + std::to_string(state.range(0));
    std::vector<std::pair<std::string, double>> figures;
    for (auto _ : state)
        figures = runMemoryChild(which);
    for (const auto& [key, value] : figures)
        state.counters[key] = value;
}

void historyOfSmallEdits(benchmark::State& state) {
    runInChild(state, "smallEdits");
}
void historyOfAlternatingSubstitutes(benchmark::State& state) {
    runInChild(state, "alternatingSubstitutes");
}

} // namespace

int memoryChild(const std::string& which) {
    const std::size_t colon = which.find(':');
    if (colon == std::string::npos) return 2;
    const std::string name = which.substr(0, colon);
    const auto characters = static_cast<std::size_t>(std::stoull(which.substr(colon + 1)));
    if (name == "smallEdits") {
        printFigures(smallEdits(characters), characters);
    } else if (name == "alternatingSubstitutes") {
        printFigures(alternatingSubstitutes(characters), characters);
    } else {
        return 2;
    }
    return 0;
}

std::vector<std::pair<std::string, double>> runMemoryChild(const std::string& which) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' '--child=memory:" + which + "'";
    std::vector<std::pair<std::string, double>> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char key[64];
    double value = 0;
    while (std::fscanf(pipe, "%63s %lf", key, &value) == 2)
        out.emplace_back(key, value);
    pclose(pipe);
    return out;
}

} // namespace KsVimBench

BENCHMARK(KsVimBench::historyOfSmallEdits)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KsVimBench::historyOfAlternatingSubstitutes)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
