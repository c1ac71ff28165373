// The cost of a key on the text-field path: the UTF-16 map of a large text, and one whole
// Normal-mode key (read, sync, engine, write-back) on a 100,000-character field of an application
// that answers at once.
#include "RequestBudgetBenchmark.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"
#include "TemporaryHome.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace Kestrova;

namespace {

// Prose-like lines of 60 characters with an emoji in each, so clusters of two units occur.
std::string makeText(std::size_t characters) {
    static const std::string line = "The quick brown fox \U0001F98A jumps over the lazy dog and runs.\n";
    KsVim::Text unit(line);
    std::string out;
    std::size_t count = 0;
    while (count + unit.size() <= characters) {
        out += line;
        count += unit.size();
    }
    out.append(characters - count, 'x');
    return out;
}

void utf16Map(benchmark::State& state) {
    KsVim::Text text(makeText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        Utf16Map map(text);
        benchmark::DoNotOptimize(map.charIndex(map.offsets.back() / 2));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A TextEdit-like application that answers at once, holding the text.
Platform::Sim::Fixtures::TextEdit instantTextEdit(Platform::Sim::Simulation& sim, const std::string& text) {
    Platform::Sim::ApplicationKnobs instant;
    instant.accessibilityLatency = Platform::Duration::zero();
    instant.keyLatency = Platform::Duration::zero();
    return Platform::Sim::Fixtures::textEdit(sim.desktop, text, instant);
}

void normalModeKey(benchmark::State& state) {
    Platform::Sim::Simulation sim;
    auto text = makeText(static_cast<std::size_t>(state.range(0)));
    auto app = instantTextEdit(sim, text);
    sim.desktop.setText(app.textArea, Platform::toUtf16(text), static_cast<long long>(text.size() / 2));
    Layout::rebuild();
    auto controller = std::make_shared<VimController>();
    namespace KeyCode = Platform::KeyCode;
    controller->handle(KeyInput(KeyCode::escape, 0, "\x1b", "\x1b"));
    const KeyInput keys[] = {KeyInput(KeyCode::l, 0, "l", "l"), KeyInput(KeyCode::h, 0, "h", "h")};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller->handle(keys[next]));
        next ^= 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The write-back of an edit in the middle of a large field: one character goes and comes back, so
// every iteration writes two spans and two selections.
void applyMiddleEdit(benchmark::State& state) {
    Platform::Sim::Simulation sim;
    auto text = makeText(static_cast<std::size_t>(state.range(0)));
    auto app = instantTextEdit(sim, text);
    auto middle = static_cast<KsVim::Index>(KsVim::Text(text).count() / 2);
    KsVim::VimEngine whole, cut;
    whole.resetBuffer(text, middle, false);
    cut.resetBuffer(text, middle, false);
    cut.handle(KsVim::Key::character(KsVim::Character(U'x')));
    auto cutText = cut.textString();
    TextSnapshot before{app.textArea, text, {0, 0}, false, std::nullopt, std::nullopt}, after{app.textArea, cutText, {0, 0}, false, std::nullopt, std::nullopt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextBridge::apply(cut, before, BlockCursor::on));
        benchmark::DoNotOptimize(TextBridge::apply(whole, after, BlockCursor::on));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}

} // namespace

BENCHMARK(applyMiddleEdit)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(utf16Map)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(normalModeKey)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A home folder of its own: the product writes its defaults and log under HOME.
int main(int argc, char** argv) {
    static KsTesting::TemporaryHome home("bench");
    if (!home.made()) return 1;
    setenv("KESTROVA_NO_ANALYTICS", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("KS_BENCH_NO_BUDGETS")) printRequestBudgets();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
