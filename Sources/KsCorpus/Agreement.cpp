/*
 * Compares Vim with the engine over a list of cases and turns the findings into text. compareCases
 * first sets aside the cases whose keys are known differences, then worker threads claim the rest
 * through a shared counter and run each in both. Matches are only counted, while mismatches, and
 * cases where Vim gave nothing, are kept whole so that describe can print them.
 */
#include "KsCorpus/Agreement.hpp"

#include <algorithm>
#include <string>
#include <atomic>
#include <thread>

namespace KsCorpus {

std::string printable(std::string_view s) {
    std::string out;
    for (char ch : s) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the test for control characters below.
        auto byte = static_cast<unsigned char>(ch);
        if (ch == '\n')
            out += "\u23CE";
        else if (byte == 0x1b)
            out += "<Esc>";
        else if (ch == '\r')
            out += "<CR>";
        else if (ch == '\t')
            out += "<Tab>";
        else if (byte == 0x7f)
            out += "<BS>";
        else if (byte < 0x20) {
            // Adding 0x60 gives the matching lower-case letter: byte 0x01 becomes 0x61, so it
            // prints as <C-a>.
            out += "<C-";
            out += static_cast<char>(byte + 0x60);
            out += ">";
        } else
            out += ch;
    }
    return out;
}

std::string AgreementSummary::line() const {
    return "cases " + std::to_string(cases) + ", agreed " + std::to_string(agreed) + ", known differences " +
           std::to_string(knownDifferences) + ", disagreements " + std::to_string(disagreements.size());
}

namespace {
std::string describeOutcome(const Outcome& o) {
    return std::to_string(o.line) + ":" + std::to_string(o.col) + " \"" + printable(o.text) + "\"";
}
} // namespace

std::string describe(const CaseResult& r) {
    std::string out = "keys \"" + printable(r.c.keys) + "\" at " + std::to_string(r.c.line) + ":" +
                      std::to_string(r.c.col) + " on \"" + printable(r.c.text) + "\"\n";
    out += "  vim:    " + (r.vim ? describeOutcome(*r.vim) : std::string("(no result)")) + "\n";
    out += "  engine: " + describeOutcome(r.engine) + "\n";
    return out;
}

AgreementSummary compareCases(const std::vector<Case>& cases, const std::filesystem::path& dir,
                              unsigned threads) {
    AgreementSummary summary;
    summary.cases = cases.size();
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (Corpus::isKnownDifference(cases[i].keys))
            ++summary.knownDifferences;
        else
            todo.push_back(i);
    }

    std::vector<std::optional<CaseResult>> failed(todo.size());
    std::atomic<std::size_t> nextIndex{0};
    std::atomic<std::size_t> agreed{0};
    auto worker = [&] {
        for (;;) {
            const std::size_t k = nextIndex.fetch_add(1);
            if (k >= todo.size()) return;
            const Case& c = cases[todo[k]];
            CaseResult r{c, runVim(c, dir), runEngine(c)};
            if (r.vim && *r.vim == r.engine)
                ++agreed;
            else
                failed[k] = std::move(r);
        }
    };
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // With 8 threads wanted and 3 cases to run, 3 start. An empty list still starts one, which
    // returns at once.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(todo.size(), 1)));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    for (std::thread& t : pool)
        t.join();

    summary.agreed = agreed.load();
    for (std::optional<CaseResult>& r : failed)
        if (r) summary.disagreements.push_back(std::move(*r));
    return summary;
}

} // namespace KsCorpus
