/*
 * Runs a scenario token by token in Vim and in the engine, and generates scenarios from a seed.
 * For Vim, the tokens become a list inside a generated script, which writes one record per token;
 * the records are then parsed back into steps. For the engine, the same tokens are fed directly
 * and its state is read after each. Both sides yield one step per token with zero-based positions,
 * so they can be compared index by index. The generators share one random stream per call, so the
 * order and number of draws decide what a seed produces.
 */
#include "KsCorpus/Trace.hpp"

#include "KsCorpus/Corpus.hpp"
#include "KsCorpus/Oracle.hpp"
#include "KsCorpus/OracleSupport.hpp"
#include "KsCorpus/Scratch.hpp"
#include "KsCorpus/TraceTables.hpp"

#include "KsVim/Character.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>

namespace KsCorpus {

namespace {

// Covers the whole script of one scenario, not a single token.
constexpr auto kTraceDeadline = std::chrono::seconds(30);

// n separators always give n + 1 pieces: "" gives one empty piece and "a\n" gives "a" and "". The
// engine trace relies on this to show an empty buffer as one empty line.
std::vector<std::string> splitKeepingEmpty(std::string_view s, char sep) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = s.find(sep, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(s.substr(start));
            return pieces;
        }
        pieces.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
}

// An integer as the record writer prints it: optional sign, decimal digits, no overflow.
std::optional<std::int64_t> parseInteger(std::string_view s) {
    // The sign is taken off first and the digits are gathered as a positive number, so the lowest
    // 64-bit value is refused along with everything out of range.
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (!Support::isDecimal(s)) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (char ch : s) {
        int d = ch - '0';
        // Tests before multiplying, since signed overflow is undefined. With v at
        // 922337203685477580, a next digit of 7 is accepted and gives the maximum, while 8 is
        // refused.
        if (v > (kMax - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

// Raw keys as a double-quoted Vim string: nothing but the quote and backslash is special, and
// control characters are escaped so none of them can end the script line.
std::string vimRawKeysLiteral(std::string_view keys) {
    std::string out = "\"";
    for (char ch : keys) {
        auto byte = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (byte == 0) {
            // Has to come before the general control branch, which would write this byte as \x00.
            out += "\\<Nul>";
        } else if (byte < 0x20 || byte == 0x7f) {
            char buf[8];
            // Always two hex digits, because Vim's \x takes up to two: Esc followed by the key a
            // becomes \x1ba, read as 1b and then a.
            std::snprintf(buf, sizeof buf, "\\x%02x", byte);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A Normal-trace token as a Vim string: the notation's escapes, blanks as "\<Space>".
std::string vimTokenLiteral(std::string_view token) {
    std::string out = "\"";
    // Only blanks are rewritten here; quotes and backslashes pass through as vimScriptKeys
    // returned them, so its result must already be fit to stand between double quotes.
    for (char ch : vimScriptKeys(token)) {
        if (ch == ' ')
            out += "\\<Space>";
        else
            out += ch;
    }
    return out + "\"";
}

// The three files of one run share a fresh UUID, so runs in the same folder do not collide.
struct TraceFiles {
    std::filesystem::path input, script, output;
};

// finished can be true while output is empty: Vim ended, but its output file could not be read or
// was not valid UTF-8. Callers need both.
struct TraceRun {
    bool finished = false; // Vim exited within the deadline
    std::optional<std::string> output;
};

std::string scriptHead(const Scenario& s, std::string_view options) {
    std::string head = "set " + std::string(options) + "\n";
    head += "call cursor(" + std::to_string(s.line + 1) + ", 1)\n";
    if (s.col >= 1) head += "exe 'normal! 0" + std::to_string(s.col) + "l'\n";
    return head;
}

// Writes the files, runs Vim over the script and reads what the script wrote. The files go on
// every way out.
TraceRun runTraceScript(const Scenario& s, const std::filesystem::path& dir, const std::string& tokens,
                        bool visual) {
    const std::string uuid = Scratch::newUuid();
    TraceFiles files{dir / (uuid + ".in"), dir / (uuid + ".vim"), dir / (uuid + ".out")};
    const std::string out = Support::vimQuotedPath(files.output);
    // All three paths are checked before anything is written: the output path goes into the
    // script, the other two onto Vim's command line.
    if (out.empty() || Support::vimQuotedPath(files.input).empty() ||
        Support::vimQuotedPath(files.script).empty())
        return {};
    // Declared before the first write, so its destructor covers every return below.
    struct Cleanup {
        const TraceFiles& f;
        ~Cleanup() {
            Scratch::remove(f.input);
            Scratch::remove(f.script);
            Scratch::remove(f.output);
        }
    } cleanup{files};

    // Vim takes the last line feed as the end of the last line, so the added one keeps the line
    // count: "a\n" is stored as "a\n\n" and loads as two lines, as splitKeepingEmpty counts them.
    Scratch::writeAtomically(files.input, s.text + "\n");

    std::string script;
    if (!visual) {
        script = scriptHead(s, "sw=4 expandtab nojoinspaces noautoindent wrapscan nosmartindent whichwrap=");
        script += "let toks = [" + tokens + "]\n";
        // Each token runs between two Esc keys, so a half-typed command or Insert mode does not
        // leak into the next one. Errors are swallowed so that a failing token still adds its
        // record, which the count check in runVimTrace needs. A record holds the 1-based line, the
        // 0-based character column and the buffer as JSON, separated by tabs: 2, 0, ["ab","c"].
        // JSON escapes tabs and line feeds, so a record stays on one line.
        script += "let res = []\n"
                  "for t in toks\n"
                  "  try\n"
                  "    silent! exe 'normal! ' . \"\\<Esc>\" . t . \"\\<Esc>\"\n"
                  "  catch\n"
                  "  endtry\n"
                  // Headless Vim never redraws, so it keeps a stale cursor column for the next
                  // j or k unless something asks for the column; wincol() does.
                  "  call wincol()\n"
                  "  call add(res, line('.') . \"\\t\" . (charcol('.') - 1) . \"\\t\" . "
                  "json_encode(getline(1, '$')))\n"
                  "endfor\n";
    } else {
        // inclusive selection and an empty virtualedit fix how Visual mode treats the end of a
        // line, whatever Vim's defaults are.
        script = scriptHead(s, "sw=4 expandtab nojoinspaces noautoindent wrapscan nosmartindent whichwrap= "
                               "selection=inclusive virtualedit=");
        script += "let toks = [" + tokens + "]\n";
        // No Esc is sent here, since the selection has to carry over from token to token. The x
        // flag makes feedkeys run the keys at once, before the positions are read. line('v') and
        // charcol('v') give the other end of the selection, the anchor.
        script +=
            "let res = []\n"
            "for t in toks\n"
            "  silent! call feedkeys(t, 'xt')\n"
            "  call wincol()\n"
            "  call add(res, line('.') . \"\\t\" . (charcol('.') - 1) . \"\\t\" . line('v') . \"\\t\" . "
            "(charcol('v') - 1) . \"\\t\" . (mode() ==# 'c' ? (getpos(\"v\")[1]) : 0))\n"
            "endfor\n";
    }
    // The output is written once, after the last token, so a run cut off during the loop leaves no
    // partial records behind.
    script += "call writefile(res, " + out + ")\n";
    script += "qa!";
    Scratch::writeAtomically(files.script, script);

    std::vector<std::string> args = Support::vimPreamble();
    // --cmd runs before any file is loaded, so the input is already read as UTF-8. -S sources the
    // script after the input file has been loaded into the buffer.
    args.insert(args.end(), {"--cmd", "set encoding=utf-8 fileencodings=utf-8 fileencoding=utf-8", "-es",
                             "-S", files.script.string(), files.input.string()});
    if (!Support::runVimToItsEnd(args, kTraceDeadline)) return {};
    // The output is read while building the return value, before cleanup deletes the file.
    return TraceRun{true, Scratch::readUtf8(files.output)};
}

// writefile ends the last record with a line feed, which leaves an empty piece after the split;
// dropping empty pieces keeps the count equal to the number of tokens.
std::vector<std::string> records(const std::string& output) {
    std::vector<std::string> result;
    for (std::string& piece : splitKeepingEmpty(output, '\n'))
        if (!piece.empty()) result.push_back(std::move(piece));
    return result;
}

// The pool must not be empty, because below needs a bound of at least 1. The result refers into
// the pool.
const std::string& pick(Rng& rng, const std::vector<std::string>& pool) {
    return pool[static_cast<std::size_t>(rng.below(pool.size()))];
}

// Counts characters, not bytes, because a scenario's column is in characters.
std::int64_t characterCount(std::string_view s) {
    return static_cast<std::int64_t>(KsVim::splitCharacters(s).size());
}

} // namespace

bool VisualStep::same(const VisualStep& other) const {
    if (linewise != other.linewise || cursorLine != other.cursorLine || anchorLine != other.anchorLine)
        return false;
    if (linewise) return true;
    return cursorCol == other.cursorCol && anchorCol == other.anchorCol;
}

std::string VisualStep::description() const {
    return std::string(linewise ? "V" : "v") + " cursor " + std::to_string(cursorLine) + ":" +
           std::to_string(cursorCol) + " anchor " + std::to_string(anchorLine) + ":" +
           std::to_string(anchorCol);
}

// All or nothing: one malformed record discards the whole trace, so the caller never gets steps
// shifted against their tokens.
std::optional<std::vector<TraceStep>> runVimTrace(const Scenario& s, const std::filesystem::path& dir) {
    std::string tokens;
    for (std::size_t i = 0; i < s.tokens.size(); ++i) {
        if (i) tokens += ", ";
        tokens += vimTokenLiteral(s.tokens[i]);
    }
    TraceRun run = runTraceScript(s, dir, tokens, false);
    if (!run.finished || !run.output) return std::nullopt;

    std::vector<TraceStep> steps;
    for (const std::string& record : records(*run.output)) {
        std::size_t tab1 = record.find('\t');
        if (tab1 == std::string::npos) return std::nullopt;
        std::size_t tab2 = record.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) return std::nullopt;
        std::string_view view = record;
        std::optional<std::int64_t> line = parseInteger(view.substr(0, tab1));
        std::optional<std::int64_t> col = parseInteger(view.substr(tab1 + 1, tab2 - tab1 - 1));
        if (!line || !col) return std::nullopt;
        // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
        nlohmann::json parsed = nlohmann::json::parse(view.substr(tab2 + 1), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
        // Only the line is lowered by one; the script has already made the column zero-based.
        TraceStep step{*line - 1, *col, {}};
        for (const nlohmann::json& item : parsed) {
            if (!item.is_string()) return std::nullopt;
            step.lines.push_back(item.get<std::string>());
        }
        steps.push_back(std::move(step));
    }
    if (steps.size() != s.tokens.size()) return std::nullopt;
    return steps;
}

std::optional<std::vector<VisualStep>> runVimVisualTrace(const Scenario& s,
                                                         const std::filesystem::path& dir) {
    std::string tokens;
    for (std::size_t i = 0; i < s.tokens.size(); ++i) {
        if (i) tokens += ", ";
        tokens += vimRawKeysLiteral(s.tokens[i]);
    }
    TraceRun run = runTraceScript(s, dir, tokens, true);
    if (!run.finished || !run.output) return std::nullopt;

    // Vim's records carry no mode: the kind is the one the scenario starts with.
    const bool linewise = !s.tokens.empty() && s.tokens.front() == "V";
    std::vector<VisualStep> steps;
    for (const std::string& record : records(*run.output)) {
        std::vector<std::int64_t> numbers;
        for (const std::string& piece : splitKeepingEmpty(record, '\t'))
            if (std::optional<std::int64_t> n = parseInteger(piece)) numbers.push_back(*n);
        // Pieces that are not integers were skipped above, so a damaged record shows up as too few
        // numbers. Numbers past the fourth are ignored.
        if (numbers.size() < 4) return std::nullopt;
        steps.push_back(VisualStep{numbers[0] - 1, numbers[1], numbers[2] - 1, numbers[3], linewise});
    }
    if (steps.size() != s.tokens.size()) return std::nullopt;
    return steps;
}

std::vector<TraceStep> runEngineTrace(const Scenario& s) {
    // The false lets feeding go on after a failing command.
    auto engine = Support::makeEngine(s.text, s.line, s.col, false);
    std::vector<TraceStep> steps;
    steps.reserve(s.tokens.size());
    for (const std::string& token : s.tokens) {
        engine->feed(token);
        // Plays the part of the Esc the Vim script sends after each token: a token that leaves
        // Insert mode or an unfinished command open is ended before the state is read.
        if (engine->mode != KsVim::Mode::normal || engine->hasPendingInput())
            engine->handle(KsVim::Key::esc());
        const Support::LineCol lc = Support::lineColOf(engine->text, engine->cursor);
        steps.push_back(TraceStep{lc.line, lc.col, splitKeepingEmpty(engine->textString(), '\n')});
    }
    return steps;
}

// As in the Vim script, no Esc comes between tokens. The kind is read from the engine's mode after
// each token, while the Vim side takes it from the scenario's first token.
std::vector<VisualStep> runEngineVisualTrace(const Scenario& s) {
    auto engine = Support::makeEngine(s.text, s.line, s.col, false);
    std::vector<VisualStep> steps;
    steps.reserve(s.tokens.size());
    for (const std::string& token : s.tokens) {
        engine->feed(token);
        const Support::LineCol cursor = Support::lineColOf(engine->text, engine->cursor);
        const Support::LineCol anchor = Support::lineColOf(engine->text, engine->anchor);
        steps.push_back(VisualStep{cursor.line, cursor.col, anchor.line, anchor.col,
                                   engine->mode == KsVim::Mode::visualLine});
    }
    return steps;
}

// The state moves on by a fixed step with unsigned wraparound, and the result is mixed from a
// copy. Changing a constant changes every seeded scenario.
std::uint64_t Rng::next() {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The high half of the 128-bit product is the result, always below n: for n = 100, a draw of 2^63
// gives 50. Low halves under 2^64 mod n are redrawn so that each result is equally likely; for n =
// 5 that bound is 1, so only a low half of 0 is redrawn. As the bound is less than n, the outer
// test usually avoids the division.
std::uint64_t Rng::below(std::uint64_t n) {
    unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
    if (static_cast<std::uint64_t>(m) < n) {
        const std::uint64_t t = (0 - n) % n; // (2^64 - n) mod n
        while (static_cast<std::uint64_t>(m) < t)
            m = static_cast<unsigned __int128>(next()) * n;
    }
    return static_cast<std::uint64_t>(m >> 64);
}

namespace TraceCorpus {

// Built on the first call and kept for the program's life. The added text has five lines: two
// short ones, one of 120 digits, an empty one and one of 120 characters in blank-separated pairs.
// drawStart picks by index, so adding or reordering texts changes what a seed yields.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> all = TraceCorpusTables::fixedTexts();
        std::string longLines = "short\n";
        for (int i = 0; i < 12; ++i)
            longLines += "0123456789";
        longLines += "\nshort again\n\n";
        for (int i = 0; i < 40; ++i)
            longLines += "ab ";
        all.push_back(std::move(longLines));
        return all;
    }();
    return table;
}

// random draws from moves and edits by index, so their order and length are part of what a seed
// means; the same holds for the two pools below.
const std::vector<std::string>& moves() {
    return TraceCorpusTables::moves();
}
const std::vector<std::string>& edits() {
    return TraceCorpusTables::edits();
}
const std::vector<Scenario>& handWritten() {
    return TraceCorpusTables::handWritten();
}
const std::vector<Scenario>& visualHand() {
    return TraceCorpusTables::visualHand();
}
const std::vector<std::string>& movementPool() {
    return TraceCorpusTables::movementPool();
}
const std::vector<std::string>& visualPool() {
    return TraceCorpusTables::visualPool();
}

namespace {

// Says whether a start on an empty line still uses up a draw for its column. The column is 0
// either way, but the choice shifts every later draw from the same seed.
enum class EmptyLineColumn { draw, noDraw };

// Draws text, line and column in that order; the line's length has to be known before the column
// can be bounded.
Scenario drawStart(Rng& rng, EmptyLineColumn emptyLine) {
    Scenario s;
    s.text = pick(rng, texts());
    const std::vector<std::string> lines = splitKeepingEmpty(s.text, '\n');
    s.line = static_cast<std::int64_t>(rng.below(lines.size()));
    const std::int64_t len = characterCount(lines[static_cast<std::size_t>(s.line)]);
    // On an empty line this calls below(1), which returns 0 yet advances the generator.
    if (emptyLine == EmptyLineColumn::draw)
        s.col =
            static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(std::max<std::int64_t>(len, 1))));
    else
        s.col = len == 0 ? 0 : static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(len)));
    return s;
}

} // namespace

namespace {

// One generator: each scenario draws its start, then what `head` adds, then `steps` tokens.
template <typename Head, typename Token>
std::vector<Scenario> generate(std::int64_t count, std::int64_t steps, std::uint64_t seed, EmptyLineColumn column,
                               const char* prefix, Head head, Token token) {
    // One generator runs through all scenarios, so each depends on the draws before it. With the
    // same seed and steps, a larger count keeps the earlier scenarios and adds new ones after
    // them.
    Rng rng{seed};
    std::vector<Scenario> result;
    for (std::int64_t i = 0; i < count; ++i) {
        Scenario s = drawStart(rng, column);
        s.name = prefix + std::to_string(i);
        head(rng, s);
        for (std::int64_t k = 0; k < steps; ++k)
            s.tokens.push_back(token(rng));
        result.push_back(std::move(s));
    }
    return result;
}

// Draws nothing and adds no token, so these scenarios hold exactly the requested number of steps.
void noHead(Rng&, Scenario&) {}

} // namespace

std::vector<Scenario> random(std::int64_t count, std::int64_t steps, std::uint64_t seed) {
    return generate(count, steps, seed, EmptyLineColumn::draw, "rand", noHead, [](Rng& rng) {
        // Values 80 to 99 of 0 to 99 choose an edit, 20 in 100. This draw comes before the one
        // that picks the token.
        const bool edit = rng.below(100) >= 80;
        return edit ? pick(rng, edits()) : pick(rng, moves());
    });
}

std::vector<Scenario> movementOnly(std::int64_t count, std::int64_t steps, std::uint64_t seed) {
    return generate(count, steps, seed, EmptyLineColumn::draw, "move", noHead,
                    [](Rng& rng) { return pick(rng, movementPool()); });
}

// The head token comes on top of the steps, so a scenario holds steps + 1 tokens. Being first, it
// is also the one runVimVisualTrace reads to tell the kind of selection.
std::vector<Scenario> visual(std::int64_t count, std::int64_t steps, std::uint64_t seed) {
    return generate(
        count, steps, seed, EmptyLineColumn::noDraw, "visual",
        [](Rng& rng, Scenario& s) { s.tokens.push_back(((rng.next() >> 17) & 1) == 0 ? "v" : "V"); },
        [](Rng& rng) { return pick(rng, visualPool()); });
}

} // namespace TraceCorpus

} // namespace KsCorpus
