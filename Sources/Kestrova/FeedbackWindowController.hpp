#pragma once
// Stand-in: the feedback window's owner.
// It records its calls (StandIns.hpp) until the real component is built.

#include <string>

namespace Kestrova {

enum class FeedbackKind { bug, idea, question };

class FeedbackWindowController {
  public:
    static FeedbackWindowController& shared();
    void show(FeedbackKind kind);
};

} // namespace Kestrova
