#pragma once
// What the modes tell the statistics service: a feature was used, a named event happened. The
// modes sit below the service, so they speak to whatever recorder the shell plugged in; with none,
// nothing is counted.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Kestrova::Usage {

enum class Feature { edit, click, clickAction, scroll, safari };

class Recorder {
  public:
    virtual ~Recorder() = default;
    virtual void recordUse(Feature feature) = 0;
    virtual void recordEvent(const std::string& event) = 0;
};

// The world's recorder, asked for at each use so that it is made only when something is counted.
void install(std::function<std::shared_ptr<Recorder>()> recorder);

// Any thread.
void use(Feature feature);
void event(const std::string& name);

} // namespace Kestrova::Usage
