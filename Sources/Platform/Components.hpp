#pragma once
// Components: the program's long-lived shared components (the engine, the controller, the modes,
// the mode indicator), one of each type per world.
//
// `shared<T>()` gives the calling thread's world's instance, made on first use. The real program
// has one world for its whole life; each simulated scenario has its own, so a component made in
// one scenario ends with it and never runs on into the next: a new world starts with none, and a
// component that keeps a timer or an observer for its whole life arms it again when its world
// makes it anew.

#include <functional>
#include <memory>
#include <typeindex>

namespace Platform {

namespace detail {
std::shared_ptr<void> component(std::type_index type, const std::function<std::shared_ptr<void>()>& make);
std::shared_ptr<void> existingComponent(std::type_index type);
} // namespace detail

template <class T> std::shared_ptr<T> sharedPointer() {
    return std::static_pointer_cast<T>(
        detail::component(typeid(T), [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }));
}

template <class T> T& shared() {
    return *sharedPointer<T>();
}

// The world's instance if one was made; asking makes none (a question must not start a component).
template <class T> std::shared_ptr<T> existing() {
    return std::static_pointer_cast<T>(detail::existingComponent(typeid(T)));
}

} // namespace Platform
