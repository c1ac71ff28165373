#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace KsCorpus {

// A text, a start position (column in characters) and a list of tokens, each one command or a
// short run of keys.
struct Scenario {
    std::string name;
    std::string text;
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::vector<std::string> tokens;
    bool operator==(const Scenario&) const = default;
};

// The state after one token of a Normal trace; an empty buffer is one empty line.
struct TraceStep {
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::vector<std::string> lines;
    bool operator==(const TraceStep&) const = default;
};

// The state after one token of a Visual trace.
struct VisualStep {
    std::int64_t cursorLine = 0;
    std::int64_t cursorCol = 0;
    std::int64_t anchorLine = 0;
    std::int64_t anchorCol = 0;
    bool linewise = false;
    bool operator==(const VisualStep&) const = default;

    // Equal lines and kind; columns count only in a characterwise selection.
    bool same(const VisualStep& other) const;
    // "v cursor 0:3 anchor 1:5" ("V" when linewise).
    std::string description() const;
};

// Normal traces: every token runs from Normal mode to Normal mode. Nothing when Vim cannot run,
// runs past 30 seconds, or leaves incomplete or malformed output.
std::optional<std::vector<TraceStep>> runVimTrace(const Scenario& s, const std::filesystem::path& dir);
std::vector<TraceStep> runEngineTrace(const Scenario& s);

// Visual traces: tokens are raw keys and run on without any Esc between them.
std::optional<std::vector<VisualStep>> runVimVisualTrace(const Scenario& s, const std::filesystem::path& dir);
std::vector<VisualStep> runEngineVisualTrace(const Scenario& s);

// SplitMix64, with one fixed way of drawing below a bound, so a seed always yields the same draws.
struct Rng {
    std::uint64_t state = 0;

    std::uint64_t next();
    // Lemire's nearly divisionless draw below n (n at least 1).
    std::uint64_t below(std::uint64_t n);

    // A standard uniform random bit generator, for callers that draw through <random>.
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }
    result_type operator()() { return next(); }
};

namespace TraceCorpus {
const std::vector<std::string>& texts();
const std::vector<std::string>& moves();
const std::vector<std::string>& edits();
const std::vector<Scenario>& handWritten();
const std::vector<Scenario>& visualHand();
// The generators' own pools: movement tokens ("j" and "k" weighted) and Visual-mode tokens.
const std::vector<std::string>& movementPool();
const std::vector<std::string>& visualPool();

// count scenarios "rand0", "rand1", ... of steps tokens, 80 % moves and 20 % edits.
std::vector<Scenario> random(std::int64_t count, std::int64_t steps, std::uint64_t seed);
// count scenarios "move0", ... of steps tokens from the movement pool.
std::vector<Scenario> movementOnly(std::int64_t count, std::int64_t steps, std::uint64_t seed);
// count scenarios "visual0", ...: "v" or "V", then steps tokens from the Visual pool.
std::vector<Scenario> visual(std::int64_t count, std::int64_t steps, std::uint64_t seed);
} // namespace TraceCorpus

} // namespace KsCorpus
