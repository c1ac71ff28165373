#pragma once
// Esc learning: after an Esc was let through so the application could take the focus out of the
// field, whether it did, counted per kind of field in the "escLearned" record. Diagnostics only:
// nothing decides by the record.

#include "Platform/Accessibility.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Kestrova {

class EscLearning : public std::enable_shared_from_this<EscLearning> {
  public:
    // How Esc leaves a field of this kind.
    struct Decision {
        std::string key; // bundle|role|subrole|single or multi|web or native
        bool prior = false;
        bool leaves = true;
        bool operator==(const Decision&) const = default;
    };
    static Decision decision(Platform::Element element);

    // 0.2 s after the Esc, whether the focus left the field; then recorded and logged.
    void learn(Platform::Element element, const Decision& decision);
    // Adds one Esc outcome for a field kind to the record.
    void record(const std::string& key, bool leaves);

  private:
    struct Capture {
        Platform::Element element;
        std::optional<int> pid;
        std::optional<std::string> role;
        std::optional<Platform::Rect> frame;
    };
    static bool left(const Capture& captured);

    Platform::Lock recordLock_; // the stored record's read and write go together
    const std::shared_ptr<Platform::Queue> queue_ = Platform::Queue::serial("kestrova.escLearn");
};

} // namespace Kestrova
