/*
 * Holds one process-wide set of engine callbacks under a lock: install replaces the whole set, and
 * each query copies it and calls the copy.
 */
#include "Kestrova/LiveLab/LabEngine.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"

#include <mutex>

namespace Kestrova::LabEngine {

namespace {

struct Seam {
    Platform::Lock lock;
    Parts parts;
};

// Returns a copy so that the callbacks run with the lock released and can take their time without
// holding up install.
Parts parts() {
    auto& seam = Platform::shared<Seam>();
    std::lock_guard held(seam.lock);
    return seam.parts;
}

} // namespace

void install(Parts parts) {
    auto& seam = Platform::shared<Seam>();
    std::lock_guard held(seam.lock);
    seam.parts = std::move(parts);
}

bool running() {
    auto engine = parts();
    return engine.running && engine.running();
}

VimController* vim() {
    auto engine = parts();
    return engine.vim ? &engine.vim() : nullptr;
}

ClickMode* click() {
    auto engine = parts();
    return engine.click ? &engine.click() : nullptr;
}

ScrollMode* scroll() {
    auto engine = parts();
    return engine.scroll ? &engine.scroll() : nullptr;
}

} // namespace Kestrova::LabEngine
