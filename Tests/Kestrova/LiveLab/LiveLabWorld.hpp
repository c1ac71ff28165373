#pragma once
// A simulated machine with the live lab's applications behind "/usr/bin/open", the program's
// tap running, and the lab's work run on a background worker as the runner runs it.

#include "LogLines.hpp"
#include "ShellWiring.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Sim/LiveApps.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

// Whether any key went down in the application `pid`.
inline bool keysReached(Platform::Sim::Desktop& desktop, int pid) {
    for (auto& delivered : desktop.delivered())
        if (delivered.pid == pid && delivered.event.type() == Platform::EventType::KeyDown) return true;
    return false;
}

struct LiveLabWorld {
    Platform::Sim::Simulation sim;
    ShellWiring wiring;

    explicit LiveLabWorld(Platform::Sim::LiveAppKnobs knobs = {}, bool tap = true) {
        Platform::Files::remove(Kestrova::Log::url());
        Platform::Sim::installLiveApps(sim.desktop, knobs);
        Kestrova::Layout::rebuild();
        if (tap) Kestrova::Engine::shared().start();
        sim.runFor(Platform::milliseconds(1));
    }

    // Runs `work` on a background worker and the main loop until it is over.
    template <class Result>
    Result onWorker(std::function<Result()> work, Platform::Duration limit = Platform::seconds(600)) {
        auto result = std::make_shared<std::optional<Result>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        Platform::Queue::global()->async([work = std::move(work), result, done] {
            *result = work();
            *done = true;
        });
        EXPECT_TRUE(sim.runUntil([&] { return done->load(); }, limit, Platform::milliseconds(50)));
        return result->value_or(Result{});
    }

    // A request as the request watcher hands it over, run until the lab is free again.
    bool request(const std::string& line, Platform::Duration limit = Platform::seconds(36000)) {
        Kestrova::LiveLab::shared().runAsync(line);
        return sim.runUntil([] { return !Kestrova::LiveLab::shared().running.load(); }, limit,
                            Platform::milliseconds(100));
    }

    static std::string supportFile(const std::string& name) {
        return Platform::Files::join(Kestrova::SupportFolder::path(), name);
    }
    static std::optional<std::string> report(const std::string& name) {
        return Platform::Files::read(supportFile(name));
    }
    std::string text(Platform::Element element) { return Platform::toUtf8(sim.desktop.text(element)->value); }

    static long loggedStarting(const std::string& prefix) {
        auto lines = logLines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](auto& line) { return line.starts_with(prefix); });
    }
};
