/*
 * Forwards feature uses and named events to a recorder made by one shared, replaceable factory;
 * reports are dropped while there is no factory or it yields null.
 */
#include "Kestrova/Support/Usage.hpp"

#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"

#include <mutex>

namespace Kestrova::Usage {

namespace {

struct Seam {
    Platform::Lock lock;
    std::function<std::shared_ptr<Recorder>()> recorder;
};

std::shared_ptr<Recorder> recorder() {
    auto& seam = Platform::shared<Seam>();
    std::function<std::shared_ptr<Recorder>()> make;
    {
        // The factory is copied under the lock but called after its release, so one that calls
        // install cannot deadlock.
        std::lock_guard held(seam.lock);
        make = seam.recorder;
    }
    return make ? make() : nullptr;
}

} // namespace

void install(std::function<std::shared_ptr<Recorder>()> make) {
    auto& seam = Platform::shared<Seam>();
    std::lock_guard held(seam.lock);
    seam.recorder = std::move(make);
}

void use(Feature feature) {
    if (auto target = recorder()) target->recordUse(feature);
}

void event(const std::string& name) {
    if (auto target = recorder()) target->recordEvent(name);
}

} // namespace Kestrova::Usage
