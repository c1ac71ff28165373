#pragma once
// The Visual-mode trace's pure half: where lines start, the line and column of an index, the
// selection a host field should show for one of Vim's Visual steps, and the comparison of one
// step in the order its checks are made.

#include "Kestrova/LiveLab/LabField.hpp"
#include "KsCorpus/Trace.hpp"
#include "KsVim/Types.hpp"
#include "Platform/Accessibility.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova::VisualTrace {

// 0, then the index after each line feed, in order.
std::vector<std::int64_t> lineStarts(const std::vector<std::string>& chars);
// The line and column of a character index, the index cut to the text's length.
LabField::Position lc(std::int64_t index, const std::vector<std::string>& chars);

// In UTF-16 units. Characterwise from the smaller end through the larger one; linewise from the
// first line's start to the last line's end without its line feed, but with the line feed of an
// empty line, so the selection is never empty there.
Platform::Range expectedSelection(const KsCorpus::VisualStep& step, const LabField::Characters& chars);

// What the step's comparison saw: the engine's state, the host's selection and text.
struct Observed {
    std::optional<KsVim::Mode> mode;
    LabField::Position cursor, anchor;
    std::optional<Platform::Range> host;
    std::string hostText;
};

// The checks in the order they are made; the first that fails is the answer.
enum class Check { matches, hostRange, location, mode, lines, columns, length, text };
Check firstMismatch(const KsCorpus::VisualStep& step, Platform::Range expected, const Observed& observed,
                    const std::string& scenarioText);

// The failure block of step k: the scenario, its tokens so far, Vim's step and the selection it
// asks for, the engine and the host as they were, and the host's text where it changed.
std::string failureBlock(const KsCorpus::Scenario& s, std::size_t k, const KsCorpus::VisualStep& step,
                         Platform::Range expected, const Observed& observed);

// The run's list: "(" and ")" taken out of every scenario (one left without tokens stays and
// passes with no step), and for a typed run only the texts typing can reproduce.
std::vector<KsCorpus::Scenario> liveList(std::vector<KsCorpus::Scenario> list, bool typed);

} // namespace Kestrova::VisualTrace
