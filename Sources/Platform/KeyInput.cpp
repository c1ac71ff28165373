#include "Platform/KeyInput.hpp"

#include "Platform/Components.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace Platform {

namespace {

struct Sink {
    std::function<void(const Event&)> take;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<KeyInput::Monitor>>> monitors;
    std::uint64_t lastMonitor = 0;
};

} // namespace

void KeyInput::setSink(std::function<void(const Event&)> sink) {
    shared<Sink>().take = std::move(sink);
}

void KeyInput::deliver(const Event& event) {
    auto& sink = shared<Sink>();
    std::optional<Event> passed = event;
    if (event.type() == EventType::KeyDown) {
        // A copy: a monitor may add or remove monitors (its own included) while it sees the key;
        // one removed before its turn no longer sees it.
        auto monitors = sink.monitors;
        for (auto& [id, monitor] : monitors) {
            bool installed = std::any_of(sink.monitors.begin(), sink.monitors.end(),
                                         [&](auto& entry) { return entry.first == id; });
            if (!installed) continue;
            passed = (*monitor)(*passed);
            if (!passed) return;
        }
    }
    // A copy: the sink may replace itself while it takes the key.
    auto take = sink.take;
    if (take) take(*passed);
}

std::uint64_t KeyInput::addMonitor(Monitor monitor) {
    auto& sink = shared<Sink>();
    auto id = ++sink.lastMonitor;
    sink.monitors.emplace_back(id, std::make_shared<Monitor>(std::move(monitor)));
    return id;
}

void KeyInput::removeMonitor(std::uint64_t id) {
    auto& monitors = shared<Sink>().monitors;
    std::erase_if(monitors, [id](auto& entry) { return entry.first == id; });
}

int KeyInput::monitorCount() {
    return static_cast<int>(shared<Sink>().monitors.size());
}

} // namespace Platform
