// Paragraph-block editors through text markers: reading and writing the selection of a
// 1,000-block editor whose browser answers at once, with the accessibility requests per block.
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace Kestrova;

namespace {

// Also the divisor in reportRequests, so the editor must really have this many blocks; the read
// benchmark checks that before it measures.
constexpr int blockCount = 1000;

// The page and blocks belong to the simulation's desktop, so sim is declared first: it is built
// before them and destroyed after them.
struct Editor {
    Platform::Sim::Simulation sim;
    Platform::Sim::Fixtures::RichEditor page;
    std::vector<Platform::Element> blocks;
    long long middle = 0; // an offset inside the middle block

    Editor() {
        std::string text;
        for (int i = 0; i < blockCount; ++i)
            text += (i ? "\n" : "") + std::string("Paragraph number ") + std::to_string(i) + " of the page.";
        Platform::Sim::ApplicationKnobs instant;
        instant.accessibilityLatency = Platform::Duration::zero();
        instant.keyLatency = Platform::Duration::zero();
        page = Platform::Sim::Fixtures::chromiumEditor(sim.desktop, text, instant);
        // A failed listing becomes an empty list here and not an error; the size check in
        // paragraphSelectionRead is what notices it.
        blocks = TextMarkers::blocks(page.editor).value_or(std::vector<Platform::Element>{});
        // The text is ASCII, so half its byte count is also an offset in characters.
        middle = static_cast<long long>(text.size() / 2);
    }
};

// Takes the counter's rise since `before`, so it must be called after the loop. For example, 3,000
// requests in 3 iterations over 1,000 blocks come out as 1 per block.
void reportRequests(benchmark::State& state, Editor& editor, long long before) {
    auto requests = editor.sim.desktop.accessibilityRequests() - before;
    state.counters["requests/block"] =
        static_cast<double>(requests) / static_cast<double>(state.iterations()) / blockCount;
}

void paragraphSelectionRead(benchmark::State& state) {
    Editor editor;
    TextMarkers::setParagraphSelection(editor.page.editor, editor.blocks, editor.middle, 5);
    // Proves that a written selection reads back before timing the read, since a read that fails
    // early would look fast. SkipWithError does not leave the function, hence the return.
    if (editor.blocks.size() != blockCount ||
        TextMarkers::paragraphSelection(editor.page.editor, editor.blocks) !=
            Platform::Range{editor.middle, 5}) {
        state.SkipWithError("the editor does not read back the selection written");
        return;
    }
    // Taken after the setup and the check, so their requests are not counted.
    auto before = editor.sim.desktop.accessibilityRequests();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextMarkers::paragraphSelection(editor.page.editor, editor.blocks));
    reportRequests(state, editor, before);
}

void paragraphSelectionWrite(benchmark::State& state) {
    Editor editor;
    auto before = editor.sim.desktop.accessibilityRequests();
    long long shift = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TextMarkers::setParagraphSelection(editor.page.editor, editor.blocks, editor.middle + shift, 5));
        // Switches the offset between middle and middle + 1, so no write repeats the selection set
        // just before it.
        shift ^= 1;
    }
    reportRequests(state, editor, before);
}

} // namespace

BENCHMARK(paragraphSelectionRead)->Unit(benchmark::kMillisecond);
BENCHMARK(paragraphSelectionWrite)->Unit(benchmark::kMillisecond);
