#pragma once

// The literal trace tables, generated into CorpusTables.cpp.

#include "KsCorpus/Trace.hpp"

namespace KsCorpus::TraceCorpusTables {
const std::vector<std::string>& fixedTexts();
const std::vector<std::string>& moves();
const std::vector<std::string>& edits();
const std::vector<std::string>& movementPool();
const std::vector<std::string>& visualPool();
const std::vector<Scenario>& handWritten();
const std::vector<Scenario>& visualHand();
} // namespace KsCorpus::TraceCorpusTables
