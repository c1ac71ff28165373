#include "Kestrova/Island.hpp"

#include "Platform/Dispatch.hpp"

#include <mutex>

namespace Kestrova {

Island& Island::shared() {
    static Island instance;
    return instance;
}

void Island::show(const std::string& mode, const std::string&, std::optional<std::string>,
                  std::optional<std::vector<std::string>>, std::optional<std::string>, std::optional<int>,
                  std::optional<std::string>, std::optional<double>, std::optional<double>) {
    Platform::Queue::main()->async([this, mode] {
        std::lock_guard held(lock_);
        state_ = {true, mode};
    });
}

void Island::hide(const std::string&) {
    Platform::Queue::main()->async([this] {
        std::lock_guard held(lock_);
        state_.expanded = false;
    });
}

Island::State Island::state() {
    std::lock_guard held(lock_);
    return state_;
}

} // namespace Kestrova
