// ksvim-reference: every corpus case in both the real Vim and the engine. Prints the summary
// line and the first disagreements in full (20, or the number given). Exits 0 when all agree,
// 1 on any disagreement, 2 when it cannot run.

#include "KsCorpus/Agreement.hpp"
#include "KsCorpus/Scratch.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
bool allDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}
} // namespace

int main(int argc, char** argv) {
    std::size_t shown = 20;
    if (argc > 2 || (argc == 2 && !allDigits(argv[1]))) {
        std::fprintf(stderr, "usage: %s [number of disagreements to show]\n", argv[0]);
        return 2;
    }
    if (argc == 2) shown = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    if (access(KsCorpus::kVimPath, X_OK) != 0) {
        std::fprintf(stderr, "ksvim-reference: %s is missing; scripts/setup installs it\n",
                     KsCorpus::kVimPath);
        return 2;
    }
    KsCorpus::ScratchDir scratch;
    if (!scratch.valid()) {
        std::fprintf(stderr, "ksvim-reference: cannot make a scratch folder\n");
        return 2;
    }
    const KsCorpus::AgreementSummary summary =
        KsCorpus::compareCases(KsCorpus::Corpus::allCases(), scratch.path());
    std::printf("%s\n", summary.line().c_str());
    for (std::size_t i = 0; i < summary.disagreements.size() && i < shown; ++i)
        std::printf("%s", KsCorpus::describe(summary.disagreements[i]).c_str());
    return summary.disagreements.empty() ? 0 : 1;
}
