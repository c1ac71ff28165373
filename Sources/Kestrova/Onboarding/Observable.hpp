#pragma once
// The onboarding's models are observed by their views: every published property tells the
// observers when it changes, and carries the transition it was changed in, so a view animates
// exactly what the model asked for (a step change eases in and out over 0.25 s, a line scroll runs
// linearly over 0.1 s) and shows any other change at once. Main thread only.

#include <functional>
#include <map>
#include <utility>

namespace Kestrova {

struct Transition {
    enum class Curve { none, linear, easeIn, easeOut, easeInOut };
    Curve curve = Curve::none;
    double seconds = 0;

    static Transition none() { return {}; }
    static Transition linear(double seconds) { return {Curve::linear, seconds}; }
    static Transition easeOut(double seconds) { return {Curve::easeOut, seconds}; }
    static Transition easeInOut(double seconds) { return {Curve::easeInOut, seconds}; }
    bool animated() const { return curve != Curve::none && seconds > 0; }
    bool operator==(const Transition&) const = default;
};

class Observable {
  public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    template <class T> class Published {
      public:
        Published(Observable& owner, T initial, std::function<void()> didSet = {})
            : owner_(owner), value_(std::move(initial)), didSet_(std::move(didSet)) {}
        Published(const Published&) = delete;
        Published& operator=(const Published&) = delete;

        const T& operator()() const { return value_; }
        // The transition of the last change.
        Transition transition() const { return transition_; }

        // An assignment takes the transition the owner is inside (`Observable::animate`), else none.
        Published& operator=(const T& value) {
            set(value, owner_.current_);
            return *this;
        }
        void set(const T& value, Transition transition) {
            if (value_ == value) return;
            value_ = value;
            transition_ = transition;
            if (didSet_) didSet_();
            owner_.changed();
        }

      private:
        Observable& owner_;
        T value_;
        Transition transition_;
        std::function<void()> didSet_;
    };

    using Token = unsigned long long;
    Token observe(std::function<void()> observer) {
        observers_[next_] = std::move(observer);
        return next_++;
    }
    void removeObserver(Token token) { observers_.erase(token); }

    // Every assignment made by `change` carries `transition`.
    template <class Change> void animate(Transition transition, Change&& change) {
        auto outer = std::exchange(current_, transition);
        std::forward<Change>(change)();
        current_ = outer;
    }

  protected:
    void changed() {
        auto observers = observers_; // an observer may remove itself
        for (auto& [token, observer] : observers)
            if (observers_.contains(token)) observer();
    }

  private:
    std::map<Token, std::function<void()>> observers_;
    Token next_ = 1;
    Transition current_;
};

} // namespace Kestrova
