// The step traces: scenarios from the trace corpus (or the user's own document), typed into a
// live field one token at a time, the field's text and caret compared after every token with the
// state the real Vim reaches. And the fills that put a scenario's text into a field.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/LiveLab/LabField.hpp"
#include "Kestrova/LiveLab/LabKeys.hpp"
#include "Kestrova/LiveLab/LabSettings.hpp"
#include "Kestrova/LiveLab/Request.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SavedPasteboard.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "KsCorpus/Scratch.hpp"
#include "KsCorpus/Trace.hpp"
#include "Platform/Events.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Workspace.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace Kestrova {

namespace {

using KsCorpus::Scenario;
using KsCorpus::TraceStep;
using KsVim::Mode;
using LabField::Characters;
using Platform::Element;
namespace Files = Platform::Files;

constexpr std::uint32_t typeDelay = 30000; // microseconds, where no other delay is named
constexpr std::size_t mostCustomBytes = 1 << 20;
constexpr std::int64_t progressEvery = 5;
constexpr double bodyClickDepth = 24; // points below a web area's top edge
constexpr int fillAttempts = 3;

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// A coordinate as the report writes it: "520.0", "12.5".
std::string coordinate(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string escShown(const std::string& token) {
    std::string out;
    for (char c : token) {
        if (c == '\x1b')
            out += "<Esc>";
        else
            out.push_back(c);
    }
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        auto feed = text.find('\n', start);
        lines.push_back(text.substr(start, feed == std::string::npos ? std::string::npos : feed - start));
        if (feed == std::string::npos) return lines;
        start = feed + 1;
    }
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

std::int64_t characterCount(const std::string& text) {
    return static_cast<std::int64_t>(Unicode::characters(text).size());
}

// Keys whose host answers each token slowly: the editors on web pages and every application
// whose own Vim handles the keys.
bool slowTarget(const std::string& key, bool external) {
    return external || key == "vscode" || key == "obsidian" || key == "mail";
}

// A custom input file of the live folder, read whole but bounded, never through a link. Absent
// when missing; one log line when it is there but cannot be used.
std::optional<std::string> readCustom(const std::string& name) {
    auto path = Files::join(LiveLab::liveFolder(), name);
    auto read = Files::readBounded(path, mostCustomBytes);
    using Outcome = Files::BoundedRead::Outcome;
    if (read.outcome == Outcome::Missing) return std::nullopt;
    if (read.outcome == Outcome::Read && KsCorpus::Scratch::isValidUtf8(read.bytes)) return read.bytes;
    Log::write("live trace: " + name +
               " ignored: not a plain UTF-8 file of at most 1 MiB (a link, too large or unreadable)");
    return std::nullopt;
}

// `count` scenarios over the user's document, drawn from one generator seeded with the run's seed.
std::vector<Scenario> documentScenarios(const std::string& document, std::int64_t count, std::int64_t steps,
                                        std::uint64_t seed, bool mixed) {
    auto lines = linesOf(document);
    auto lineCount = static_cast<std::int64_t>(lines.size());
    auto& moves = KsCorpus::TraceCorpus::moves();
    auto& edits = KsCorpus::TraceCorpus::edits();
    KsCorpus::Rng rng{seed};
    std::vector<Scenario> list;
    list.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        auto line = i % lineCount;
        auto length = characterCount(lines[static_cast<std::size_t>(line)]);
        auto m = length > 1 ? length : 1;
        const std::int64_t candidates[] = {
            m / 2, 0, m - 1, static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(m)))};
        auto column = candidates[(i / lineCount) % 4];
        Scenario s;
        s.name = "doc" + number(i) + "-l" + number(line) + "c" + number(column);
        s.text = document;
        s.line = line;
        s.col = std::min(m - 1, column);
        for (std::int64_t k = 0; k < steps; ++k) {
            bool edit = rng.below(100) >= 75 && mixed;
            auto& pool = edit ? edits : moves;
            s.tokens.push_back(pool[rng.below(pool.size())]);
        }
        list.push_back(std::move(s));
    }
    return list;
}

std::vector<std::string> spaceWords(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        auto end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string withEscapes(std::string token) {
    for (std::size_t at; (at = token.find("<Esc>")) != std::string::npos;)
        token.replace(at, 5, "\x1b");
    return token;
}

// One scenario per valid line: LINE, COL and one or more tokens, on the user's document. A LINE
// outside the document or a negative COL is no valid line; a COL past its line stops on the
// line's last character, as Vim's cursor does.
std::vector<Scenario> customScenarios(const std::string& document, const std::string& file) {
    auto documentLines = linesOf(document);
    auto lineCount = static_cast<std::int64_t>(documentLines.size());
    std::vector<Scenario> list;
    std::int64_t position = 0;
    for (auto& fileLine : linesOf(file)) {
        if (fileLine.empty()) continue;
        auto p = position++;
        auto words = spaceWords(fileLine);
        if (words.size() < 3) continue;
        auto line = LiveRequest::readInt64(words[0]);
        auto col = LiveRequest::readInt64(words[1]);
        if (!line || !col || *line < 0 || *line >= lineCount || *col < 0) continue;
        Scenario s;
        s.name = "cs" + number(p) + "-l" + number(*line) + "c" + number(*col);
        s.text = document;
        s.line = *line;
        auto length = characterCount(documentLines[static_cast<std::size_t>(*line)]);
        s.col = std::min(*col, std::max<std::int64_t>(length - 1, 0));
        for (std::size_t w = 2; w < words.size(); ++w)
            s.tokens.push_back(withEscapes(words[w]));
        list.push_back(std::move(s));
    }
    return list;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The list's last filters: what a live field can take.
std::vector<Scenario> liveScenarios(std::vector<Scenario> list, const std::string& key, bool multiline,
                                    bool typed) {
    std::vector<Scenario> kept;
    for (auto& s : list) {
        std::erase_if(s.tokens, [](const std::string& token) { return !LiveLab::liveSafe(token); });
        if (!multiline) {
            s.text = s.text.substr(0, s.text.find('\n'));
            s.line = 0;
            s.col = std::min(s.col, std::max<std::int64_t>(characterCount(s.text) - 1, 0));
            std::erase_if(s.tokens, [](const std::string& token) {
                return contains(token, "\n") || contains(token, "<CR>");
            });
        }
        if (s.tokens.empty()) continue;
        // Xcode's editor trims trailing blanks and turns tabs into spaces as it pleases.
        if (key == "xcode" &&
            (contains(s.text, "\t") || contains(s.text, " \n") || (!s.text.empty() && s.text.back() == ' ')))
            continue;
        if (typed && !typeable(s.text)) continue;
        kept.push_back(std::move(s));
    }
    return kept;
}

std::optional<int> pidOf(Element element) {
    return AX::pid(element);
}

// One press through the guard: nothing is posted once the field's application lost the front.
bool guardedPost(const KeyPoster::Guard& guard, std::uint16_t keyCode, std::uint64_t flags) {
    if (!guard()) return false;
    KeyPoster::post(keyCode, flags);
    return true;
}

// Polls every 0.1 s for at most 3 s until the field shows the text.
bool showsText(Element element, const std::string& text) {
    auto deadline = Platform::Clock::now() + Platform::seconds(3);
    for (;;) {
        if (TextBridge::currentValue(element) == text) return true;
        if (Platform::Clock::now() >= deadline) return false;
        Platform::sleepFor(Platform::milliseconds(100));
    }
}

struct Counters {
    std::int64_t passed = 0, failed = 0, skipped = 0, matched = 0;
};

struct Run {
    std::string key;
    bool external = false;
    std::string targetName;
    Element field;
    int pid = 0;
    std::string report;
    std::string failures;
    Counters counts;
};

// The field as it stands after a token: its text (or why there is none) and its caret.
struct LiveState {
    std::string text;
    LabField::Position at;
};

LiveState readLive(const Run& run, bool delivered) {
    if (!delivered) return {LabField::notFrontmost, {}};
    LiveState live{TextBridge::currentValue(run.field).value_or("<unreadable>"), {}};
    if (auto selection = AX::range(run.field, "AXSelectedTextRange")) {
        Characters read(live.text);
        live.at = LabField::positionOf(read, read.indexOf(selection->location));
    }
    return live;
}

// Characters max(i - 40, 0) up to min(i + 50, length) of the text, i where the two texts part.
std::string window(const std::vector<std::string>& text, std::size_t common) {
    auto from = common > 40 ? common - 40 : 0;
    auto to = std::min(common + 50, text.size());
    std::string out;
    for (auto i = from; i < to; ++i)
        out += text[i];
    return out;
}

std::string modeShown(const Run& run) {
    if (run.external) return "external";
    auto view = LabField::engineView();
    return view ? std::string(KsVim::rawValue(view->mode)) : std::string("?");
}

// Compares the field with Vim's step k; a mismatch adds its failure block.
bool compare(Run& run, const Scenario& s, std::size_t k, const TraceStep& step, bool delivered) {
    auto live = readLive(run, delivered);
    auto expected = joined(step.lines);
    bool sameText = live.text == expected || (run.key == "xcode" && live.text == expected + "\n");
    if (sameText && live.at.line == step.line && live.at.col == step.col) {
        ++run.counts.matched;
        return true;
    }
    ++run.counts.failed;
    auto vimShown = Unicode::characters(LabField::shown(expected));
    auto liveShown = Unicode::characters(LabField::shown(live.text));
    std::size_t common = 0;
    while (common < vimShown.size() && common < liveShown.size() && vimShown[common] == liveShown[common])
        ++common;
    std::string tokens;
    for (std::size_t i = 0; i <= k; ++i)
        tokens += (i ? " " : "") + escShown(s.tokens[i]);
    run.failures += "FAIL [" + s.name + "] start=(" + number(s.line) + "," + number(s.col) +
                    ") text=" + LabField::firstCharacters(LabField::shown(s.text), 100) +
                    "\n   tokens: " + tokens + "\n   token " + escShown(s.tokens[k]) + " (step " +
                    number(static_cast<std::int64_t>(k)) + ")\n   vim : @" + number(step.line) + ":" +
                    number(step.col) + "  \u2026" + window(vimShown, common) + "\n   app : @" +
                    number(live.at.line) + ":" + number(live.at.col) + "  \u2026" +
                    window(liveShown, common) + "  mode=" + modeShown(run) + "\n";
    return false;
}

bool engineInInsert() {
    auto view = LabField::engineView();
    return view && view->mode == Mode::insert;
}

// A web area takes the keys only once its body is clicked; the click goes only where the target is.
void clickBody(const Run& run) {
    if (AX::string(run.field, "AXRole") != "AXWebArea") return;
    LiveLab::dismissSheets(run.pid);
    Platform::sleepFor(Platform::seconds(0.3));
    if (AX::string(run.field, "AXRole") != "AXWebArea") return;
    auto frame = AX::frame(run.field);
    if (!frame) return;
    Platform::Point point{frame->origin.x + frame->size.width / 2, frame->origin.y + bodyClickDepth};
    auto focused = AX::focusedElement();
    Log::write("click body at (" + coordinate(point.x) + ", " + coordinate(point.y) + ") frame=(" +
               coordinate(frame->origin.x) + ", " + coordinate(frame->origin.y) + ", " +
               coordinate(frame->size.width) + ", " + coordinate(frame->size.height) + ") focusedRole=" +
               (focused ? AX::string(*focused, "AXRole").value_or("-") : std::string("-")));
    if (!LabKeys::pointIsTargets(point, run.pid)) {
        Log::write("live trace: not clicking the body of " + run.targetName +
                   ": another application's element is at that point");
        return;
    }
    LabKeys::click(point);
    Platform::sleepFor(Platform::seconds(0.3));
}

// The application's own Vim leaves Insert mode on Esc with its caret one to the left, shown as a
// one-character selection; the caret is put one to the right of the start so it lands there.
void externalStart(Run& run, const Scenario& s, const Characters& chars, std::int64_t caret,
                   const KeyPoster::Guard& guard) {
    bool atEnd = caret >= chars.count() || chars.list[static_cast<std::size_t>(caret)] == "\n";
    auto t = atEnd ? caret : caret + 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        AX::setRange(run.field, chars.offsetOf(t), 0, std::nullopt);
        Platform::sleepFor(Platform::seconds(0.15));
        KeyPoster::type("<Esc>", typeDelay, guard);
        Platform::sleepFor(Platform::seconds(0.35));
        if (attempt == 2) break;
        auto range = AX::range(run.field, "AXSelectedTextRange");
        if (range && (range->length == 1 || (range->length == 0 && t == caret && caret == chars.count())))
            break;
    }
    auto range = AX::range(run.field, "AXSelectedTextRange");
    if (range && range->location != chars.offsetOf(caret))
        run.report += "note [" + s.name + "]: start caret " + number(range->location) + "," +
                      number(range->length) + " instead of " + number(chars.offsetOf(caret)) + "\n";
}

} // namespace

bool LiveLab::liveSafe(std::string_view token) {
    if (token.starts_with("v") || token.starts_with("V") || token.starts_with("gi") ||
        token.starts_with("gI"))
        return false;
    return token.find('R') == std::string_view::npos && token.find("<C-") == std::string_view::npos &&
           token != "u";
}

bool typeable(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c != '\n' && (c < 32 || c > 126)) return false;
        if (c == ' ' && i + 1 < text.size() && text[i + 1] == ' ') return false;
    }
    return text.empty() || text.back() != ' ';
}

void LiveLab::fill(Element element, const std::string& text, bool typed) {
    auto& accessibility = Platform::accessibility();
    if (!typed) {
        accessibility.setAttribute(element, "AXValue", text);
        return;
    }
    auto pid = pidOf(element);
    auto guard = pid ? LabField::frontmostGuard(*pid) : KeyPoster::Guard([] { return false; });
    for (int attempt = 0; attempt < fillAttempts; ++attempt) {
        accessibility.setAttribute(element, "AXValue", std::string());
        Platform::sleepFor(Platform::seconds(0.3));
        LabField::resetEngine();
        // Every key only while the field's application is in front: Command+A and Delete in
        // another one would wipe what the user has there.
        bool delivered = guardedPost(guard, Platform::KeyCode::a, Platform::EventFlags::command) &&
                         guardedPost(guard, Platform::KeyCode::deleteKey, 0);
        Platform::sleepFor(Platform::seconds(0.15));
        std::string part;
        for (char c : text) {
            if (!delivered) break;
            if (c != '\n') {
                part.push_back(c);
                continue;
            }
            if (!part.empty()) delivered = KeyPoster::type(part, 40000, guard);
            part.clear();
            Platform::sleepFor(Platform::seconds(0.12));
            delivered = delivered && KeyPoster::type("<S-CR>", 250000, guard);
        }
        if (delivered && !part.empty()) delivered = KeyPoster::type(part, 40000, guard);
        if (!delivered) break;
        if (showsText(element, text)) break;
    }
    Platform::sleepFor(Platform::seconds(0.25));
    LabField::waitForIdle();
}

void LiveLab::pasteFill(Element element, const std::string& text) {
    auto pid = pidOf(element);
    auto guard = pid ? LabField::frontmostGuard(*pid) : KeyPoster::Guard([] { return false; });
    // Every item the user copied, with every type it offers (an image, a file, rich text), not
    // just its plain string.
    auto saved = SavedPasteboard::replacedWith(text);
    for (int attempt = 0; attempt < fillAttempts; ++attempt) {
        LabField::resetEngine();
        if (!guardedPost(guard, Platform::KeyCode::a, Platform::EventFlags::command)) break;
        Platform::sleepFor(Platform::milliseconds(120));
        if (!guardedPost(guard, Platform::KeyCode::v, Platform::EventFlags::command)) break;
        if (showsText(element, text)) break;
    }
    saved.restoreNow();
    Platform::sleepFor(Platform::seconds(0.25));
    LabField::waitForIdle();
}

std::string LiveLab::traceRun(const std::string& key, std::int64_t count, std::uint64_t seed,
                              std::int64_t steps, const std::string& mode, bool fast, std::uint32_t gap,
                              bool typed, bool external) {
    Log::write("live trace: " + key + " count=" + number(count) + " seed=" + std::to_string(seed) +
               " steps=" + number(steps) + " mode=" + mode + " external=" + (external ? "true" : "false"));
    Run run;
    run.key = key;
    run.external = external;
    run.report = "Kestrova live trace: " + key + " count=" + number(count) + " seed=" + std::to_string(seed) +
                 " steps=" + number(steps) + " mode=" + mode + (external ? " engine=external" : "") + "\n";
    // Every scenario is built before any runs: past these the list alone would exhaust memory.
    if (count < 0 || count > mostTraceScenarios || steps < 0 || steps > mostTraceSteps)
        return run.report + "FAIL: count out of range\n";
    if (!Platform::accessibility().isProcessTrusted() || !LabEngine::running())
        return run.report + "FAIL: app not trusted or tap not running\n";

    // Kept on disk as well: a quit or relaunch in the middle of the run puts it back at launch.
    std::optional<LabSettings::Held> vimOff;
    if (external) vimOff.emplace(LabSettings::vimEnabled, false);
    const auto keyDelay = slowTarget(key, external) ? std::uint32_t{60000} : std::uint32_t{30000};
    const auto settle = Platform::seconds(slowTarget(key, external) ? 0.35 : 0.06);

    auto table = targets();
    auto found = table.find(key);
    if (found == table.end()) return run.report + "unknown target " + key + "\n";
    const auto& target = found->second;
    run.targetName = target.name;
    auto input = focusInput(target);
    if (!input) return run.report + "FAIL: could not find a text input in " + target.name + "\n";
    run.field = input->element;
    run.pid = input->pid;
    run.report += "input found in " + target.name + " (pid " + std::to_string(run.pid) +
                  "), role=" + AX::string(run.field, "AXRole").value_or("?") + "\n";
    LabField::Restore restore{run.field, TextBridge::currentValue(run.field).value_or("")};

    std::vector<Scenario> list = KsCorpus::TraceCorpus::handWritten();
    auto generated = mode == "mixed" ? KsCorpus::TraceCorpus::random(count, steps, seed)
                                     : KsCorpus::TraceCorpus::movementOnly(count, steps, seed);
    list.insert(list.end(), generated.begin(), generated.end());
    auto document = readCustom("custom.txt");
    if (document) {
        if (document->ends_with('\n')) document->pop_back();
        list = documentScenarios(*document, count, steps, seed, mode == "mixed");
        if (auto file = readCustom("custom-scenarios.txt")) list = customScenarios(*document, *file);
    }
    list = liveScenarios(std::move(list), key, target.multiline, typed);

    // A private folder of our own: one of a name known beforehand could be made first by anyone,
    // with Vim's traces planted in it.
    KsCorpus::ScratchDir scratch;
    LabSettings::Held clipboard(LabSettings::unnamedClipboard, false);
    auto guard = LabField::frontmostGuard(run.pid);
    const auto total = static_cast<std::int64_t>(list.size());

    for (std::int64_t position = 1; position <= total; ++position) {
        const auto& s = list[static_cast<std::size_t>(position - 1)];
        auto trace = scratch.valid() ? KsCorpus::runVimTrace(s, scratch.path()) : std::nullopt;
        if (!trace) {
            ++run.counts.skipped;
            continue;
        }
        if (!LabField::isFrontmost(run.pid)) {
            Platform::workspace().activate(run.pid);
            Platform::sleepFor(Platform::seconds(0.3));
        }
        Characters chars(s.text);
        std::int64_t caret = s.col, line = 0;
        for (std::int64_t i = 0; i < chars.count() && line < s.line; ++i, ++caret)
            if (chars.list[static_cast<std::size_t>(i)] == "\n") ++line;
        clickBody(run);
        restore.armed = true;
        if (document)
            pasteFill(run.field, s.text);
        else
            fill(run.field, s.text, typed);
        Platform::sleepFor(Platform::seconds(0.2));

        auto c = std::min(caret, chars.count());
        AX::setRange(run.field, chars.offsetOf(c), 0, s.text);
        LabField::waitForIdle();
        LabField::resetEngine();
        Platform::sleepFor(Platform::seconds(0.25));
        bool delivered = true;
        if (!external) {
            delivered = KeyPoster::type("<Esc>", typeDelay, guard);
            Platform::sleepFor(Platform::seconds(0.05));
            LabField::waitForIdle();
            // The editors on web pages settle late after an Esc, the further Electron target too.
            if (key == "vscode" || key == "obsidian" || key == "mail" ||
                key == LiveRequest::experimentDefaultKey)
                Platform::sleepFor(Platform::seconds(0.4));
            AX::setRange(run.field, chars.offsetOf(c), 0, std::nullopt);
            Platform::sleepFor(Platform::seconds(0.3));
            LabField::resyncEngine();
        } else {
            externalStart(run, s, chars, c, guard);
        }

        bool allMatched = true;
        if (fast) {
            for (auto& token : s.tokens) {
                delivered = delivered && KeyPoster::type(token, gap, guard);
                Platform::sleepFor(std::chrono::microseconds(gap));
            }
            Platform::sleepFor(Platform::seconds(0.6));
            if (delivered && !external && engineInInsert()) {
                delivered = KeyPoster::type("<Esc>", typeDelay, guard);
                Platform::sleepFor(Platform::seconds(0.3));
            }
            auto last = s.tokens.size() - 1;
            allMatched = compare(run, s, last, (*trace)[last], delivered);
        } else {
            for (std::size_t k = 0; k < s.tokens.size() && allMatched; ++k) {
                // No key goes anywhere once the target lost the front: the step fails instead.
                delivered = delivered && KeyPoster::type(s.tokens[k], keyDelay, guard);
                Platform::sleepFor(Platform::seconds(0.05));
                LabField::waitForIdle();
                if (delivered && !external && engineInInsert()) {
                    delivered = KeyPoster::type("<Esc>", typeDelay, guard);
                    Platform::sleepFor(Platform::seconds(0.05));
                    LabField::waitForIdle();
                }
                Platform::sleepFor(settle);
                allMatched = compare(run, s, k, (*trace)[k], delivered);
            }
        }
        if (allMatched) ++run.counts.passed;
        if (position % progressEvery == 0) {
            // The dispatcher's final file carries the external suffix; the progress file never does.
            Files::writeAtomically(Files::join(SupportFolder::path(), "live-trace-" + key + ".log"),
                                   run.report + "progress " + number(position) + "/" + number(total) +
                                       " passed=" + number(run.counts.passed) +
                                       " failed=" + number(run.counts.failed) +
                                       " steps=" + number(run.counts.matched) + "\n" + run.failures);
        }
    }
    return run.report + "\nresult: " + number(run.counts.passed) + " scenarios passed, " +
           number(run.counts.failed) + " failed, " + number(run.counts.skipped) + " skipped; " +
           number(run.counts.matched) + " steps matched\n\n" + run.failures;
}

} // namespace Kestrova
