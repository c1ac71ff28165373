/*
 * Keeps one installed factory behind a lock and runs it anew on each request, so the answer comes
 * from whatever was installed last.
 */
#include "Kestrova/Indicator/MenuBarIndicator.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"

#include <mutex>

namespace Kestrova {

namespace {

struct Installed {
    Platform::Lock lock;
    std::function<std::shared_ptr<MenuBarIndicator>()> menuBar;
};

} // namespace

void MenuBarIndicator::install(std::function<std::shared_ptr<MenuBarIndicator>()> menuBar) {
    auto& installed = Platform::shared<Installed>();
    std::lock_guard held(installed.lock);
    installed.menuBar = std::move(menuBar);
}

std::shared_ptr<MenuBarIndicator> MenuBarIndicator::current() {
    auto& installed = Platform::shared<Installed>();
    // The copy lets the factory run after the lock is released, so a slow one does not hold up a
    // thread that is installing another.
    std::function<std::shared_ptr<MenuBarIndicator>()> make;
    {
        std::lock_guard held(installed.lock);
        make = installed.menuBar;
    }
    return make ? make() : nullptr;
}

} // namespace Kestrova
