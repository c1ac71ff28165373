#include "Platform/KeyInput.hpp"

#include "Platform/Components.hpp"

namespace Platform {

namespace {

struct Sink {
    std::function<void(const Event&)> take;
};

} // namespace

void KeyInput::setSink(std::function<void(const Event&)> sink) {
    shared<Sink>().take = std::move(sink);
}

void KeyInput::deliver(const Event& event) {
    // A copy: the sink may replace itself while it takes the key.
    auto take = shared<Sink>().take;
    if (take) take(event);
}

} // namespace Platform
