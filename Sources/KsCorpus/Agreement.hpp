#pragma once

#include "KsCorpus/Corpus.hpp"
#include "KsCorpus/Oracle.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace KsCorpus {

struct CaseResult {
    Case c;
    std::optional<Outcome> vim; // absent when Vim gave no result
    Outcome engine;
};

struct AgreementSummary {
    std::size_t cases = 0;
    std::size_t agreed = 0;
    std::size_t knownDifferences = 0;      // cases whose keys are listed as known differences: not compared
    std::vector<CaseResult> disagreements; // in corpus order
    std::string line() const;              // "cases N, agreed N, known differences N, disagreements N"
};

// Runs every case outside the known differences in both Vim and the engine, on threads
// threads (0: one per processor), with Vim's files in dir.
AgreementSummary compareCases(const std::vector<Case>& cases, const std::filesystem::path& dir,
                              unsigned threads = 0);

// A case and both outcomes in full, for a report.
std::string describe(const CaseResult& r);
// Text for a report: a line feed as "⏎", Esc as "<Esc>", other control characters named.
std::string printable(std::string_view s);

} // namespace KsCorpus
