#pragma once

// Steps where the engine follows a rule of its own that Vim does not share. A trace whose first
// differing step is one of these is a known difference, not a disagreement.
#include "KsCorpus/Trace.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace KsCorpus {

// The reason step `step` of a Normal trace may differ, given the state before it (the start
// position for step 0); absent when the step must agree.
std::optional<std::string> knownNormalStepDifference(const Scenario& s, std::size_t step, const TraceStep& before);
// The same for a Visual trace, whose text never changes.
std::optional<std::string> knownVisualStepDifference(const Scenario& s, std::size_t step, const VisualStep& before);

} // namespace KsCorpus
