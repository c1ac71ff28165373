// The live probe: one scenario given whole on the request line, typed token by token into a
// live field, and every step shown beside the real Vim's, whether the two agree or not.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/LiveLab/LabField.hpp"
#include "Kestrova/LiveLab/Request.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "KsCorpus/Scratch.hpp"
#include "KsCorpus/Trace.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>

namespace Kestrova {

namespace {

using KsVim::Mode;
using LabField::Characters;

constexpr std::uint32_t keyDelay = 30000; // microseconds after each typed key
constexpr std::size_t firstWord = 5;      // the first token's position among the words
constexpr std::size_t engineShown = 100;  // characters of the engine's text in a step's line

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Line feeds first, then spaces: "\n" (a backslash and an n) and "<SP>".
std::string decodedText(const std::string& word) {
    return replaced(replaced(word, "\\n", "\n"), "<SP>", " ");
}

std::string decodedToken(const std::string& word) {
    return replaced(replaced(word, "<Space>", " "), "<Esc>", "\x1b");
}

// LINE and COL: a word that is no number counts as 0, and so does a negative one.
std::int64_t startNumber(const std::string& word) {
    return std::max<std::int64_t>(LiveRequest::readInt64(word).value_or(0), 0);
}

// Where the caret starts: the lines before LINE with their line feeds, then COL, cut to the text.
// A LINE past the last line puts it at the end.
std::int64_t caretIndex(const Characters& text, std::int64_t line, std::int64_t col) {
    std::int64_t index = 0, linesPassed = 0;
    while (linesPassed < line && index < text.count()) {
        if (text.list[static_cast<std::size_t>(index)] == "\n") ++linesPassed;
        ++index;
    }
    if (linesPassed < line) return text.count();
    return std::min(index + std::min(col, text.count()), text.count());
}

std::string modeWord(const std::optional<VimController::EngineView>& view) {
    return view ? std::string(KsVim::rawValue(view->mode)) : "?";
}

struct FieldState {
    std::string text;
    LabField::Position at;
};

FieldState readField(Platform::Element field) {
    FieldState state{TextBridge::currentValue(field).value_or("<nil>"), {}};
    if (auto selection = AX::range(field, "AXSelectedTextRange")) {
        Characters read(state.text);
        state.at = LabField::positionOf(read, read.indexOf(selection->location));
    }
    return state;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

} // namespace

std::string LiveLab::probeRun(const std::vector<std::string>& parts) {
    if (parts.size() <= firstWord) return "usage: lprobe <app> LINE COL TEXT tok...\n";
    const auto& key = parts[1];
    std::string report = "live probe in " + key + "\n";
    auto table = targets();
    auto found = table.find(key);
    auto input = found == table.end() ? std::nullopt : focusInput(found->second);
    if (!input) return report + "FAIL: no input\n";
    auto field = input->element;
    auto pid = input->pid;
    // Whatever happens from here, the field gets its first value back, after a Vim failure too.
    LabField::Restore restore{field, TextBridge::currentValue(field).value_or("")};
    restore.armed = true;

    KsCorpus::Scenario scenario;
    scenario.name = "probe";
    scenario.text = decodedText(parts[4]);
    for (auto word = parts.begin() + firstWord; word != parts.end(); ++word)
        scenario.tokens.push_back(decodedToken(*word));
    Characters characters(scenario.text);
    // Vim is asked for the same start within the text: a LINE or COL past it means the same to
    // Vim, and a number near the top of the range would overflow on the way.
    scenario.line = std::min(startNumber(parts[2]), characters.count());
    scenario.col = std::min(startNumber(parts[3]), characters.count());

    // A private folder of our own: one of a name known beforehand could be made first by anyone,
    // with Vim's answers planted in it.
    KsCorpus::ScratchDir scratch;
    auto trace = scratch.valid() ? KsCorpus::runVimTrace(scenario, scratch.path()) : std::nullopt;
    if (!trace || trace->size() != scenario.tokens.size()) return report + "vim failed\n";

    auto offset = characters.offsetOf(caretIndex(characters, scenario.line, scenario.col));
    auto frontmost = LabField::frontmostGuard(pid);
    Platform::workspace().activate(pid);
    Platform::accessibility().setAttribute(field, "AXValue", scenario.text);
    Platform::sleepFor(Platform::seconds(0.3));
    AX::setRange(field, offset, 0, scenario.text);
    LabField::resetEngine();
    Platform::sleepFor(Platform::seconds(0.25));
    KeyPoster::type("<Esc>", keyDelay, frontmost);
    Platform::sleepFor(Platform::seconds(0.1));
    LabField::waitForIdle();
    AX::setRange(field, offset, 0, scenario.text);
    Platform::sleepFor(Platform::seconds(0.3));
    LabField::resyncEngine();

    for (std::size_t i = 0; i < scenario.tokens.size(); ++i) {
        const auto& token = scenario.tokens[i];
        // Keys go only to the target: with another application in front they would edit the
        // user's text there.
        bool typed = KeyPoster::type(token, keyDelay, frontmost);
        Platform::sleepFor(Platform::seconds(0.05));
        LabField::waitForIdle();
        if (typed) {
            if (auto view = LabField::engineView(); view && view->mode == Mode::insert) {
                typed = KeyPoster::type("<Esc>", keyDelay, frontmost);
                Platform::sleepFor(Platform::seconds(0.05));
                LabField::waitForIdle();
            }
        }
        Platform::sleepFor(Platform::seconds(0.25));

        auto live = typed ? readField(field) : FieldState{LabField::notFrontmost, {}};
        const auto& step = (*trace)[i];
        auto expected = joined(step.lines);
        bool same = typed && live.text == expected && live.at.line == step.line && live.at.col == step.col;
        auto view = LabField::engineView();
        report += std::string(same ? "ok  " : "DIFF") + " " + std::to_string(i) + " " +
                  replaced(token, "\x1b", "<Esc>") + "\n   vim: @" + std::to_string(step.line) + ":" +
                  std::to_string(step.col) + " " + LabField::shown(expected) + "\n   app: @" +
                  std::to_string(live.at.line) + ":" + std::to_string(live.at.col) + " " +
                  LabField::shown(live.text) + "  engine=" + modeWord(view) + " engineText=" +
                  LabField::shown(LabField::firstCharacters(view ? view->text : "", engineShown)) + "\n";
    }
    return report;
}

} // namespace Kestrova
