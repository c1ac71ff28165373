/*
 * Runs one case in Vim or in the engine and reduces the result to a final text and a cursor
 * position. runVim goes through two uniquely named files, one that Vim edits in place and one that
 * receives the cursor, and gives no result if Vim overruns its time or either file can't be read
 * or parsed. runEngine feeds the same keys to a fresh engine in memory, and vimWouldAbort uses
 * another such engine to predict a failing command. The helpers in Support prepare engines, quote
 * paths, launch Vim and convert cursor positions.
 */
#include "KsCorpus/Oracle.hpp"

#include "KsCorpus/OracleSupport.hpp"
#include "KsCorpus/Scratch.hpp"
#include "Platform/Process.hpp"

#include <limits>

namespace KsCorpus {

namespace {

std::string_view trim(std::string_view s) {
    auto blank = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Empty pieces vanish, so "3::4" gives "3" and "4". Once the last piece is taken, start is one
// past the size, which ends the loop.
std::vector<std::string_view> splitDroppingEmpty(std::string_view s, char sep) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(sep, start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) pieces.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

namespace Support {

std::unique_ptr<KsVim::VimEngine> makeEngine(std::string_view text, std::int64_t line, std::int64_t col,
                                             bool abortFeedOnFailure) {
    auto engine = std::make_unique<KsVim::VimEngine>(std::string_view{}, 0);
    engine->simulateInsert = true;
    engine->abortFeedOnFailure = abortFeedOnFailure;
    engine->load(text, startOffset(text, line, col));
    return engine;
}

LineCol lineColOf(const KsVim::Text& text, std::int64_t x) {
    const std::int64_t p = std::min<std::int64_t>(x, text.count());
    LineCol lc;
    std::int64_t lineStart = 0;
    for (std::int64_t i = 0; i < p; ++i) {
        if (text.isNewlineAt(i)) {
            ++lc.line;
            lineStart = i + 1;
        }
    }
    lc.col = x - lineStart;
    return lc;
}

// Builds a single-quoted Vim string, in which a quote is written twice: a'b becomes 'a''b'. A path
// with a control character gives an empty string, which can't be mistaken for a result because a
// quoted path has at least its two quotes.
std::string vimQuotedPath(const std::filesystem::path& path) {
    std::string out = "'";
    for (char ch : path.string()) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f) return {};
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out + "'";
}

// Keeps the user's vimrc, viminfo and swap files out of the run, so results don't depend on the
// machine's set-up. The nomodeline setting comes through --cmd, before the file is loaded, so the
// text of a case can't change options.
std::vector<std::string> vimPreamble() {
    return {"-Nu", "NONE", "-i", "NONE", "-n", "-Z", "--cmd", "set nomodeline"};
}

// True means only that the wait succeeded; the exit status isn't looked at, so runVim judges by
// the files left behind.
bool runVimToItsEnd(const std::vector<std::string>& arguments, std::chrono::milliseconds deadline) {
    Platform::ProcessSpec spec(kVimPath, arguments); // every standard stream on the null device
    spec.group = Platform::ProcessGroup::Own;
    spec.otherDescriptors = Platform::OtherDescriptors::CloseOthers;
    auto vim = Platform::Process::launch(spec);
    if (!vim) return false;
    if (vim->waitFor(deadline)) return true;
    vim->stop(std::chrono::milliseconds(200));
    return false;
}

bool isDecimal(std::string_view s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Expects digits only, as isDecimal checks. The limit is tested before multiplying because signed
// overflow is undefined: at v = 922337203685477580 a 7 still fits, while an 8 returns kMax.
std::int64_t decimalValue(std::string_view s) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (char ch : s) {
        int d = ch - '0';
        if (v > (kMax - d) / 10) return kMax;
        v = v * 10 + d;
    }
    return v;
}

std::optional<LineCol> parseCursorLine(std::string_view text) {
    const std::vector<std::string_view> pieces = splitDroppingEmpty(trim(text), ':');
    if (pieces.size() != 2 || !isDecimal(pieces[0]) || !isDecimal(pieces[1])) return std::nullopt;
    return LineCol{decimalValue(pieces[0]) - 1, decimalValue(pieces[1])};
}

} // namespace Support

std::optional<Outcome> runVim(const Case& c, const std::filesystem::path& dir) {
    const std::string uuid = Scratch::newUuid();
    const std::filesystem::path input = dir / (uuid + ".in");
    const std::filesystem::path cursorFile = dir / (uuid + ".cur");
    const std::string quotedCursor = Support::vimQuotedPath(cursorFile);
    // The input path is passed as an argument of its own and needs no quotes; it is quoted here
    // just to reject control characters.
    if (quotedCursor.empty() || Support::vimQuotedPath(input).empty()) return std::nullopt;

    // Removed on every way out, including a failed launch or a time-out.
    struct Cleanup {
        const std::filesystem::path& a;
        const std::filesystem::path& b;
        ~Cleanup() {
            Scratch::remove(a);
            Scratch::remove(b);
        }
    } cleanup{input, cursorFile};

    // The added newline ends the last line, and one newline is taken off again after reading. A
    // text "ab\n" is written as "ab\n\n", so its empty last line survives the round trip.
    Scratch::writeAtomically(input, c.text + "\n");

    // Vim runs the -c commands in order: options, cursor, keys, cursor report, save. The report
    // must follow the keys and come before wq!, which quits. cursor() counts from 1, hence the
    // additions.
    std::vector<std::string> args = Support::vimPreamble();
    args.insert(args.end(),
                {
                    "-es",
                    "-c",
                    "set sw=4 expandtab nojoinspaces noautoindent wrapscan nosmartindent whichwrap=",
                    "-c",
                    "call cursor(" + std::to_string(c.line + 1) + ", " + std::to_string(c.col + 1) + ")",
                    "-c",
                    c.delivery == Delivery::typed ? "call feedkeys(\"" + vimScriptKeys(c.keys) + "\", 'xt')"
                                                  : "exe \"normal! " + vimScriptKeys(c.keys) + "\"",
                    "-c",
                    "call writefile([line('.') . ':' . (col('.') - 1)], " + quotedCursor + ")",
                    "-c",
                    "wq!",
                    input.string(),
                });
    if (!Support::runVimToItsEnd(args, std::chrono::seconds(10))) return std::nullopt;

    std::optional<std::string> result = Scratch::readUtf8(input);
    std::optional<std::string> cursorText = Scratch::readUtf8(cursorFile);
    if (!result || !cursorText) return std::nullopt;

    const std::optional<Support::LineCol> cursor = Support::parseCursorLine(*cursorText);
    if (!cursor) return std::nullopt;
    if (!result->empty() && result->back() == '\n') result->pop_back();
    return Outcome{std::move(*result), cursor->line, cursor->col};
}

// The prediction comes from the engine, not from Vim, so it is only as good as the engine's own
// notion of a failing command.
bool vimWouldAbort(const Case& c) {
    if (c.delivery == Delivery::typed) return false; // typed keys go on after a failure
    auto engine = Support::makeEngine(c.text, c.line, c.col, true);
    engine->feed(c.keys);
    return engine->feedAborted;
}

Outcome runEngine(const Case& c) {
    auto engine = Support::makeEngine(c.text, c.line, c.col, c.delivery == Delivery::normalCommand);
    engine->feed(c.keys);
    // Vim leaves Insert mode when :normal or feedkeys with "x" runs out of keys, which also moves
    // the cursor, so the engine gets an Esc before its position is read.
    if (engine->mode == KsVim::Mode::insert) engine->handle(KsVim::Key::esc());
    const Support::LineCol lc = Support::lineColOf(engine->text, engine->cursor);
    return Outcome{engine->textString(), lc.line, lc.col};
}

} // namespace KsCorpus
