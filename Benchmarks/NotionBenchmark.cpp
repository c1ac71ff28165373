// Pages of separate blocks: listing the blocks of a 2,000-block page that answers at once (and
// how many accessibility questions each element costs), and the line arithmetic on a
// 100,000-character block.
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <benchmark/benchmark.h>

#include <limits>
#include <string>
#include <vector>

using namespace Kestrova;

namespace {

std::vector<Platform::Element> subtree(Platform::Element root) {
    std::vector<Platform::Element> all{root}, pending{root};
    while (!pending.empty()) {
        auto next = pending.back();
        pending.pop_back();
        for (auto child : AX::children(next)) {
            all.push_back(child);
            pending.push_back(child);
        }
    }
    return all;
}

std::size_t questions(Platform::Sim::Desktop& desktop, const std::vector<Platform::Element>& elements) {
    std::size_t total = 0;
    for (auto element : elements)
        total += desktop.accesses(element).size();
    return total;
}

void pageLeaves(benchmark::State& state) {
    Platform::Sim::Simulation sim;
    std::vector<std::string> blocks;
    for (int i = 0; i < state.range(0); ++i)
        blocks.push_back("block " + std::to_string(i));
    Platform::Sim::Fixtures::PageKnobs instant;
    instant.latency = Platform::Duration::zero();
    auto page = Platform::Sim::Fixtures::notionPage(sim.desktop, blocks, 0, 0, instant);
    auto elements = subtree(page.root);
    auto before = questions(sim.desktop, elements);
    auto once = NotionPage::leaves(page.root);
    auto asked = questions(sim.desktop, elements) - before;
    if (static_cast<std::int64_t>(once.size()) != state.range(0)) state.SkipWithError("blocks missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(NotionPage::leaves(page.root));
    state.counters["elements"] = static_cast<double>(elements.size());
    state.counters["questionsPerElement"] = static_cast<double>(asked) / static_cast<double>(elements.size());
}

// Lines of 50 characters with leading blanks, 100,000 characters in all; the caret in the middle.
KsVim::Text largeBlock() {
    std::string line = "    indented words of a long block of page text.\n";
    std::string text;
    while (text.size() + line.size() <= 100000)
        text += line;
    text.append(100000 - text.size(), 'x');
    return KsVim::Text(text);
}

void blockLines(benchmark::State& state) {
    auto text = largeBlock();
    auto middle = text.lineStart(text.count() / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(NotionPage::linesBelow(text, middle));
        benchmark::DoNotOptimize(NotionPage::column(text, middle, 12));
        benchmark::DoNotOptimize(NotionPage::column(text, middle, std::numeric_limits<KsVim::Index>::max()));
        benchmark::DoNotOptimize(NotionPage::firstNonBlank(text, middle));
    }
}

} // namespace

// Target: under 10 ms a walk, at most 3 questions an element.
BENCHMARK(pageLeaves)->Arg(2000)->Unit(benchmark::kMillisecond);
// Target: microseconds.
BENCHMARK(blockLines)->Unit(benchmark::kMicrosecond);
