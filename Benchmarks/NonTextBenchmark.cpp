// The selected rows of a long list as row indices, which Visual mode and the edge jump ask for
// after every motion: 10,000 rows, all selected, the application answering at once.
#include "Kestrova/NonText/NonTextTargets.hpp"
#include "Platform/Sim/ListFixtures.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <benchmark/benchmark.h>

using namespace Kestrova;

namespace {

void selectedIndices(benchmark::State& state) {
    Platform::Sim::Simulation sim;
    auto count = static_cast<int>(state.range(0));
    auto app = Platform::Sim::Fixtures::listApp(sim.desktop, Platform::Sim::Fixtures::ListKind::table,
                                                Platform::Sim::Fixtures::numberedRows(count));
    Platform::Sim::ApplicationKnobs instant;
    instant.accessibilityLatency = Platform::Duration::zero();
    sim.desktop.setKnobs(app.pid, instant);
    Platform::AXArray all;
    for (auto& row : app.rows)
        all.emplace_back(row);
    Platform::accessibility().setAttribute(app.container, "AXSelectedRows", Platform::AXValue(all));
    std::size_t found = 0;
    for (auto _ : state) {
        auto indices = NonTextTargets::selectedIndices(app.container, app.rows);
        found = indices.size();
        benchmark::DoNotOptimize(indices);
    }
    state.counters["selected"] = static_cast<double>(found);
}
BENCHMARK(selectedIndices)
    ->Name("SelectedIndices")
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace
