// What the user waits for after the Click shortcut, less the applications' own latency: the walk
// of a window of 3,000 buttons under the exhaustive budget, the reading-order sort and the labels.
#include "Kestrova/Click/ElementFinder.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Sim/ClickFixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <benchmark/benchmark.h>

using namespace Kestrova;

namespace {

void clickLabelling(benchmark::State& state) {
    Platform::Sim::Simulation sim;
    sim.desktop.setScreens({{{{0, 0}, {8000, 8000}}, {{0, 25}, {8000, 7975}}, 0, "Wall"}});
    Platform::Sim::ApplicationKnobs instant;
    instant.accessibilityLatency = Platform::Duration::zero();
    auto app = Platform::Sim::Fixtures::buttonWindow(sim.desktop, static_cast<int>(state.range(0)), 60, instant);
    auto alphabet = Prefs::shared().hintAlphabet();
    size_t labelled = 0;
    for (auto _ : state) {
        auto hints = ElementFinder::collect(app.pid, {.includeMenuBar = false, .includeDock = false, .budget = 2.0,
                                                      .limit = 8000});
        ElementFinder::sortInReadingOrder(hints);
        auto labels = ElementFinder::labels(static_cast<int>(hints.size()), alphabet);
        labelled = labels.size();
        benchmark::DoNotOptimize(labels);
    }
    state.counters["elements"] = static_cast<double>(labelled);
}
BENCHMARK(clickLabelling)->Name("ClickLabelling")->Arg(3000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
