#pragma once
// The listeners of an observable model on the main thread: each holds a token, and dropping the
// token ends its observation. A listener may add or drop listeners while it is told.

#include <functional>
#include <memory>
#include <vector>

namespace Kestrova {

class Observers {
  public:
    [[nodiscard]] std::shared_ptr<void> add(std::function<void()> handler) {
        auto observer = std::make_shared<std::function<void()>>(std::move(handler));
        std::erase_if(list_, [](auto& weak) { return weak.expired(); });
        list_.push_back(observer);
        return observer;
    }
    void notify() const {
        auto list = list_;
        for (auto& weak : list)
            if (auto observer = weak.lock()) (*observer)();
    }

  private:
    std::vector<std::weak_ptr<std::function<void()>>> list_;
};

} // namespace Kestrova
