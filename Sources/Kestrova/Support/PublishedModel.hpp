#pragma once
// A model its views observe: every published property tells the observers when it changes (an
// equal value tells nobody), and a view redraws from the new values. Main thread only.

#include <functional>
#include <map>
#include <utility>

namespace Kestrova {

class PublishedModel {
  public:
    template <class T> class Published {
      public:
        Published(PublishedModel& owner, T initial) : owner_(owner), value_(std::move(initial)) {}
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
        PublishedModel& owner_;
        T value_;
    };

    PublishedModel() = default;
    PublishedModel(const PublishedModel&) = delete;
    PublishedModel& operator=(const PublishedModel&) = delete;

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
