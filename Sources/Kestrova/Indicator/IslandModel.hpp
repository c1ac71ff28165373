#pragma once
// What the island view shows, filled by the island controller. Every property is published: a
// change tells the observers, and the view redraws (and animates) from the new values. Main
// thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova {

class IslandModel {
  public:
    template <class T> class Published {
      public:
        Published(IslandModel& owner, T initial) : owner_(owner), value_(std::move(initial)) {}
        Published(const Published&) = delete;
        Published& operator=(const Published&) = delete;
        const T& operator()() const { return value_; }
        Published& operator=(T value) {
            if (value == value_) return *this;
            value_ = std::move(value);
            owner_.changed();
            return *this;
        }

      private:
        IslandModel& owner_;
        T value_;
    };

    IslandModel() = default;
    IslandModel(const IslandModel&) = delete;
    IslandModel& operator=(const IslandModel&) = delete;

    Published<std::string> mode{*this, "NORMAL"};
    Published<std::vector<std::string>> keys{*this, {}};
    Published<std::optional<std::string>> text{*this, std::nullopt};
    Published<std::optional<std::string>> status{*this, std::nullopt};
    Published<std::optional<int>> matchCount{*this, std::nullopt};
    Published<std::optional<std::string>> hint{*this, std::nullopt};
    Published<bool> expanded{*this, false};
    Published<bool> collapsing{*this, false}; // a hide is in progress, until the next show
    Published<bool> visible{*this, false};
    Published<double> width{*this, 185};
    Published<double> height{*this, 32};
    Published<double> notchWidth{*this, 185};
    Published<double> notchHeight{*this, 32};
    Published<double> wing{*this, 0};
    Published<double> scale{*this, 1.0};
    Published<bool> compact{*this, false};
    Published<bool> hasNotch{*this, false};

    bool secondRow() const { return text().has_value() || hint().has_value(); }

    using Token = unsigned long long;
    Token observe(std::function<void()> observer) {
        observers_[next_] = std::move(observer);
        return next_++;
    }
    void removeObserver(Token token) { observers_.erase(token); }

  private:
    void changed() {
        auto observers = observers_; // an observer may remove itself
        for (auto& [token, observer] : observers)
            observer();
    }

    std::map<Token, std::function<void()>> observers_;
    Token next_ = 1;
};

} // namespace Kestrova
