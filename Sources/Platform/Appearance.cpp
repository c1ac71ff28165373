/*
 * Keeps one mode and accent per world behind a lock; the getters copy a value out, while `change`
 * stores new ones and queues the notice.
 */
#include "Platform/Appearance.hpp"

#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/NotificationCenter.hpp"

#include <mutex>

namespace Platform {

namespace {

struct State {
    Lock lock;
    Appearance::Mode mode = Appearance::Mode::Light;
    AccentColor accent;
};

} // namespace

Appearance::Mode Appearance::mode() {
    auto& state = shared<State>();
    std::unique_lock held(state.lock);
    return state.mode;
}

AccentColor Appearance::accent() {
    auto& state = shared<State>();
    std::unique_lock held(state.lock);
    return state.accent;
}

void Appearance::change(Mode mode, std::optional<AccentColor> accent) {
    auto& state = shared<State>();
    {
        std::unique_lock held(state.lock);
        // An absent accent counts as unchanged, so `change(Mode::Light)` on a fresh state returns
        // here and posts nothing.
        if (state.mode == mode && (!accent || *accent == state.accent)) return;
        state.mode = mode;
        if (accent) state.accent = *accent;
    }
    Queue::main()->async([] { NotificationCenter::shared().post(Notifications::appearanceChanged); });
}

} // namespace Platform
