// The engine beside the real Vim on the same texts and commands, in the same run: the fastest of
// a few repetitions of each, in rounds spread over the run, timed inside each program, the
// results checked equal.
#include "VimComparison.hpp"

#include "BenchmarkText.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KsVim;
using KsVimBench::seconds;

namespace KsVimBench {

namespace {

constexpr const char* kVim = "/usr/bin/vim";

using Clock = std::chrono::steady_clock;

// This thread's CPU time in seconds: a step's own cost, without the time the machine gave to
// other processes (on a busy machine the slowest of 20,000 wall times is someone else's).
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A scratch folder of this run, removed at the end.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        char pattern[] = "/tmp/ksvim-bench-XXXXXX";
        if (char* made = mkdtemp(pattern)) dir = made;
    }
    ~Scratch() {
        std::error_code ignored;
        // KSVIM_BENCH_KEEP leaves the scripts and texts for a look.
        if (!dir.empty() && !std::getenv("KSVIM_BENCH_KEEP")) std::filesystem::remove_all(dir, ignored);
    }
};

std::string quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

// Runs a Vim script over `input` and returns what it wrote to the result file (one figure a
// line), or nothing when Vim did not run.
std::optional<std::vector<double>> runVimScript(const Scratch& s, const std::string& input,
                                                const std::string& body) {
    const auto in = s.dir / "input.txt";
    const auto script = s.dir / "script.vim";
    const auto result = s.dir / "result.txt";
    std::filesystem::remove(result);
    writeFile(in, input + "\n");
    // min() and max() of Vim turn floats into numbers: the least is found by hand.
    writeFile(script, "set nomore undolevels=100000 sw=4 expandtab nojoinspaces noautoindent wrapscan\n"
                      "function! Least(l)\n"
                      "  let best = a:l[0]\n"
                      "  for v in a:l | if v < best | let best = v | endif | endfor\n"
                      "  return best\n"
                      "endfunction\n"
                      "function! Most(l)\n"
                      "  let worst = a:l[0]\n"
                      "  for v in a:l | if v > worst | let worst = v | endif | endfor\n"
                      "  return worst\n"
                      "endfunction\n"
                      "let times = []\n" +
                          body + "call writefile(map(times, 'printf(\"%.9f\", v:val)'), " + quoted(result) +
                          ")\nqa!\n");
    const std::string command = std::string(kVim) + " -Nu NONE -i NONE -n -Z --cmd 'set nomodeline' -es -S " +
                                quoted(script) + " " + quoted(in) + " </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(result)) return std::nullopt;
    std::istringstream lines(readFile(result));
    std::vector<double> out;
    for (double v; lines >> v;)
        out.push_back(v);
    if (out.empty()) return std::nullopt;
    return out;
}

// The text of the buffer Vim left in `output.txt` (written by the script), without the final newline.
std::string vimOutput(const Scratch& s) {
    std::string text = readFile(s.dir / "output.txt");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string vimKeys(const std::string& ex) {
    std::string out;
    for (char c : ex) {
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

struct Row {
    explicit Row(std::string title) : name(std::move(title)) {}
    std::string name;
    double engine = 0; // seconds
    std::optional<double> vim;
    bool same = true;
    std::string differs = "RESULTS DIFFER"; // shown when the results are not the same
};

void print(const std::vector<Row>& rows) {
    std::printf("\n%-44s %12s %12s %8s\n", "engine beside Vim (fastest of the runs)", "engine ms", "Vim ms",
                "ratio");
    for (const Row& r : rows) {
        if (r.vim)
            std::printf("%-44s %12.3f %12.3f %8.2f%s%s\n", r.name.c_str(), r.engine * 1e3, *r.vim * 1e3,
                        r.engine / *r.vim, r.same ? "" : "  ", r.same ? "" : r.differs.c_str());
        else
            std::printf("%-44s %12.3f %12s %8s\n", r.name.c_str(), r.engine * 1e3, "-", "-");
    }
    std::fflush(stdout);
}

// The engine's time for `keys` on a fresh engine over `text`, the fastest of `reps`; the engine
// is made and destroyed outside the timing.
double engineCommand(const std::string& text, const std::string& keys, int reps, std::string* result) {
    const std::vector<Key> script = VimEngine::keysFromNotation(keys);
    double best = 1e9;
    for (int r = 0; r < reps; ++r) {
        std::optional<VimEngine> e(std::in_place, text, 0);
        const auto start = Clock::now();
        for (const Key& k : script)
            e->handle(k);
        best = std::min(best, seconds(Clock::now() - start));
        if (result && r == 0) *result = e->textString();
    }
    return best;
}

// Vim's time for one command typed in Normal mode or as an ex line, on the same text.
std::optional<double> vimCommand(const Scratch& s, const std::string& text, const std::string& normalKeys,
                                 int reps) {
    const std::string body = "for i in range(" + std::to_string(reps) +
                             ")\n"
                             "  silent exe 'edit! ' . " +
                             quoted(s.dir / "input.txt") +
                             "\n"
                             "  call cursor(1, 1)\n"
                             "  let t = reltime()\n"
                             "  silent exe \"normal! " +
                             vimKeys(normalKeys) +
                             "\"\n"
                             "  call add(times, reltimefloat(reltime(t)))\n"
                             "  if i == 0 | call writefile(getline(1, '$'), " +
                             quoted(s.dir / "output.txt") +
                             ") | endif\n"
                             "endfor\n"
                             "let times = [Least(times)]\n";
    auto times = runVimScript(s, text, body);
    if (!times) return std::nullopt;
    return times->front();
}

// Keys in the engine's notation and the same keys for Vim's "normal!".
struct Command {
    std::string name;
    std::string engineKeys;
    std::string vimKeys;
};

Row compareCommand(const Scratch& s, const std::string& label, const std::string& text, const Command& c,
                   int reps, bool haveVim) {
    Row row{label + " " + c.name};
    std::string engineResult;
    row.engine = engineCommand(text, c.engineKeys, reps, &engineResult);
    if (haveVim) {
        row.vim = vimCommand(s, text, c.vimKeys, reps);
        if (row.vim) row.same = vimOutput(s) == engineResult;
    }
    return row;
}

// Loading a new text: the engine's load of a text that shares neither end with the one held,
// against Vim's :edit! of a file with that text after another.
Row compareLoad(const Scratch& s, const std::string& label, const std::string& a, const std::string& b,
                int reps, bool haveVim) {
    Row row{label};
    VimEngine e(a, 0);
    double best = 1e9;
    for (int r = 0; r < reps; ++r) {
        const auto start = Clock::now();
        e.load(r % 2 ? a : b, 0);
        best = std::min(best, seconds(Clock::now() - start));
    }
    row.engine = best;
    if (haveVim) {
        writeFile(s.dir / "other.txt", b + "\n");
        const std::string body = "for i in range(" + std::to_string(reps) +
                                 ")\n"
                                 "  let f = i % 2 ? " +
                                 quoted(s.dir / "input.txt") + " : " + quoted(s.dir / "other.txt") +
                                 "\n"
                                 "  let t = reltime()\n"
                                 "  silent exe 'edit! ' . f\n"
                                 "  call add(times, reltimefloat(reltime(t)))\n"
                                 "endfor\n"
                                 "let times = [Least(times)]\n";
        if (auto t = runVimScript(s, a, body)) row.vim = t->front();
    }
    return row;
}

// A token of the engine's notation as a Vim string in double quotes, for "normal!".
std::string vimString(const std::string& token) {
    std::string out = "\"";
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token.compare(i, 5, "<Esc>") == 0) {
            out += "\\<Esc>";
            i += 4;
        } else if (token.compare(i, 4, "<CR>") == 0) {
            out += "\\r";
            i += 3;
        } else if (token.compare(i, 5, "<C-r>") == 0) {
            out += "\\<C-r>";
            i += 4;
        } else {
            if (token[i] == '"' || token[i] == '\\') out += '\\';
            out += token[i];
        }
    }
    return out + "\"";
}

// The seeded mixed script of the per-key benchmark over 100,000 characters from the middle:
// the engine's keys one by one against Vim's commands each as one "normal!" (with an undo step
// of its own, as each of the engine's), less the time Vim's own loop over them takes.
Row comparePerKeyScript(const Scratch& s, bool haveVim) {
    constexpr int kReps = 5;
    const std::string text = makeText(100'000);
    const Index start = static_cast<Index>(text.size() / 2);
    // A line in the unnamed register first: a P with nothing to put fails in both, but makes an
    // undo step in Vim alone.
    std::vector<std::string> tokens = mixedScriptTokens(10'001);
    tokens.insert(tokens.begin(), "yy");
    std::vector<Key> keys;
    for (const std::string& t : tokens)
        for (const Key& k : VimEngine::keysFromNotation(t))
            keys.push_back(k);
    Row row{"per-key script, " + std::to_string(keys.size()) + " keys over 100k"};
    // The texts part where a u puts the cursor: Vim at the start of the change it undoes, the
    // engine where the command began; the moves after it then edit elsewhere.
    row.differs = "texts part after u (cursor rule)";
    row.engine = 1e9;
    std::string engineResult;
    for (int r = 0; r < kReps; ++r) {
        std::optional<VimEngine> e(std::in_place, text, start);
        e->simulateInsert = true; // typed text goes into the engine's text, as into Vim's
        const auto begin = Clock::now();
        for (const Key& k : keys)
            e->handle(k);
        row.engine = std::min(row.engine, seconds(Clock::now() - begin));
        if (r == 0) engineResult = e->textString();
    }
    if (haveVim) {
        std::string list = "let toks = [";
        for (std::size_t i = 0; i < tokens.size(); ++i)
            list += (i ? ", " : "") + vimString(tokens[i]);
        list += "]\n";
        const std::string body = list +
                                 "let loops = []\n"
                                 "for i in range(" +
                                 std::to_string(kReps) +
                                 ")\n"
                                 "  silent exe 'edit! ' . " +
                                 quoted(s.dir / "input.txt") +
                                 "\n"
                                 "  exe 'goto " +
                                 std::to_string(start + 1) +
                                 "'\n"
                                 "  let t = reltime()\n"
                                 "  for k in toks\n"
                                 "    silent! exe 'normal! ' . k\n"
                                 "    let &undolevels = &undolevels\n"
                                 "  endfor\n"
                                 "  call add(times, reltimefloat(reltime(t)))\n"
                                 "  if i == 0 | call writefile(getline(1, '$'), " +
                                 quoted(s.dir / "output.txt") +
                                 ") | endif\n"
                                 "  let t = reltime()\n"
                                 "  for k in toks\n"
                                 "    let x = k\n"
                                 "    let &undolevels = &undolevels\n"
                                 "  endfor\n"
                                 "  call add(loops, reltimefloat(reltime(t)))\n"
                                 "endfor\n"
                                 "let times = [Least(times), Least(loops)]\n";
        if (auto t = runVimScript(s, text, body); t && t->size() == 2) {
            row.vim = (*t)[0] - (*t)[1];
            row.same = vimOutput(s) == engineResult;
            if (!row.same && std::getenv("KSVIM_BENCH_KEEP"))
                writeFile(s.dir / "engine-output.txt", engineResult);
        }
    }
    return row;
}

// The first search of a process, without a match, over a 1,000,000-character text: each side
// in a process of its own, the fastest of three processes each.
Row compareFirstSearch(const Scratch& s, const char* self, bool haveVim) {
    constexpr int kProcesses = 3;
    Row row{"first search in a process, no match, 1M"};
    row.engine = 1e9;
    const std::string command = std::string(self) + " --child=first-search";
    for (int i = 0; i < kProcesses; ++i) {
        if (FILE* pipe = popen(command.c_str(), "r")) {
            double v = 0;
            if (std::fscanf(pipe, "%lf", &v) == 1) row.engine = std::min(row.engine, v);
            pclose(pipe);
        }
    }
    if (haveVim) {
        const std::string body = "let t = reltime()\n"
                                 "call search('zqxj', 'w')\n"
                                 "call add(times, reltimefloat(reltime(t)))\n";
        const std::string text = makeText(1'000'000);
        for (int i = 0; i < kProcesses; ++i)
            if (auto t = runVimScript(s, text, body)) row.vim = std::min(row.vim.value_or(1e9), t->front());
    }
    return row;
}

// 20,000 single-character edits, each its own undo step, then 20,000 undos, in three runs: each
// step's fastest of the three, and the slowest step by that. A step slow by its own cost (the one
// that takes the history past a size) is slow in every run; one the machine interrupted (a timer,
// another process) seldom is twice, and the slowest of a single run is mostly such a one.
std::pair<Row, Row> compareLongHistory(const Scratch& s, bool haveVim) {
    constexpr int kSteps = 20'000;
    constexpr int kRuns = 3;
    const std::string text = makeLines(kSteps + 1);
    Row edit{"slowest x, 20,000 undo steps (engine CPU)"};
    Row undo{"slowest u, 20,000 undo steps (engine CPU)"};
    const Key x = Key::character(Character(U'x'));
    const Key j = Key::character(Character(U'j'));
    const Key u = Key::character(Character(U'u'));
    std::vector<double> edits(kSteps, 1e9);
    std::vector<double> undos(kSteps, 1e9);
    for (int run = 0; run < kRuns; ++run) {
        std::optional<VimEngine> e(std::in_place, text, 0);
        for (std::size_t i = 0; i < edits.size(); ++i) {
            e->handle(j);
            const double start = threadSeconds();
            e->handle(x);
            edits[i] = std::min(edits[i], threadSeconds() - start);
        }
        for (std::size_t i = 0; i < undos.size(); ++i) {
            const double start = threadSeconds();
            e->handle(u);
            undos[i] = std::min(undos[i], threadSeconds() - start);
        }
        e.reset();
    }
    edit.engine = *std::max_element(edits.begin(), edits.end());
    undo.engine = *std::max_element(undos.begin(), undos.end());
    if (haveVim) {
        const std::string steps = std::to_string(kSteps);
        const std::string body = "let edits = repeat([1.0e9], " + steps + ")\n" +
                                 "let undos = repeat([1.0e9], " + steps + ")\n" +
                                 "for run in range(" + std::to_string(kRuns) +
                                 ")\n"
                                 "  silent exe 'edit! ' . " +
                                 quoted(s.dir / "input.txt") +
                                 "\n"
                                 "  for i in range(" +
                                 steps +
                                 ")\n"
                                 "    normal! j\n"
                                 "    let t = reltime()\n"
                                 "    normal! x\n"
                                 "    let d = reltimefloat(reltime(t)) | if d < edits[i] | let edits[i] = d | endif\n"
                                 "    let &undolevels = &undolevels\n"
                                 "  endfor\n"
                                 "  for i in range(" +
                                 steps +
                                 ")\n"
                                 "    let t = reltime()\n"
                                 "    normal! u\n"
                                 "    let d = reltimefloat(reltime(t)) | if d < undos[i] | let undos[i] = d | endif\n"
                                 "  endfor\n"
                                 "endfor\n"
                                 "let times = [Most(edits), Most(undos)]\n";
        if (auto t = runVimScript(s, text, body); t && t->size() == 2) {
            edit.vim = (*t)[0];
            undo.vim = (*t)[1];
        }
    }
    return {edit, undo};
}

} // namespace

int firstSearchChild() {
    const std::string text = makeText(1'000'000);
    VimEngine e(text, 0);
    const std::vector<Key> keys = VimEngine::keysFromNotation("/zqxj<CR>");
    const auto start = Clock::now();
    for (const Key& k : keys)
        e.handle(k);
    std::printf("%.9f\n", seconds(Clock::now() - start));
    return 0;
}

// Each row's measurements, taken in turn with every other row's, `rounds` times over; a row
// keeps each side's fastest and is the same only when every round was. The engine and Vim then
// run at moments spread over the whole run, so a stretch in which the machine gives one of them
// less (a neighbour busy on the same core) does not decide a ratio.
std::vector<Row> inRounds(const std::vector<std::function<std::vector<Row>()>>& measures, int rounds) {
    std::vector<Row> rows;
    for (int round = 0; round < rounds; ++round) {
        std::size_t at = 0;
        for (const auto& measure : measures)
            for (Row& r : measure()) {
                if (round == 0) {
                    rows.push_back(std::move(r));
                } else {
                    Row& kept = rows[at];
                    kept.engine = std::min(kept.engine, r.engine);
                    if (r.vim) kept.vim = std::min(kept.vim.value_or(*r.vim), *r.vim);
                    kept.same = kept.same && r.same;
                }
                ++at;
            }
    }
    return rows;
}

void compareWithVim(const char* self) {
    Scratch s;
    const bool haveVim = access(kVim, X_OK) == 0 && !s.dir.empty();
    if (!haveVim) std::printf("\n%s is not there: the engine's times alone\n", kVim);
    // KSVIM_COMPARE=word runs only the rows whose title holds the word; KSVIM_ROUNDS sets how
    // many times each is measured (3).
    const char* only = std::getenv("KSVIM_COMPARE");
    auto wanted = [&](const std::string& title) { return !only || title.find(only) != std::string::npos; };
    const char* roundsSetting = std::getenv("KSVIM_ROUNDS");
    const int rounds = roundsSetting ? std::max(1, std::atoi(roundsSetting)) : 3;
    using Measures = std::vector<std::function<std::vector<Row>()>>;
    Measures measures;

    const std::string lines20k = makeLines(20'000);
    const std::vector<Command> shortLineCommands = {
        {":%s/l/L/g", ":%s/l/L/g<CR>", ":%s/l/L/g\r"},
        {":%>", ":%><CR>", ":%>\r"},
        {"ggVG>", "ggVG>", "ggVG>"},
        {":%j", ":%j<CR>", ":%j\r"},
        {":g/./t.", ":g/./t.<CR>", ":g/./t.\r"},
        {":%<", ":%<<CR>", ":%<\r"},
        {":1,10000m$", ":1,10000m$<CR>", ":1,10000m$\r"},
        {":g/./s/l/L/", ":g/./s/l/L/<CR>", ":g/./s/l/L/\r"},
        {":g/./>", ":g/./><CR>", ":g/./>\r"},
        {":g/./j", ":g/./j<CR>", ":g/./j\r"},
        {":g/^/m0", ":g/^/m0<CR>", ":g/^/m0\r"},
        {":%normal Ax", ":%normal Ax<CR>", ":%normal Ax\r"},
        {"20000J", "20000J", "20000J"},
    };
    for (const Command& c : shortLineCommands)
        if (wanted("20k lines " + c.name))
            measures.push_back([&, c] { return std::vector<Row>{compareCommand(s, "20k lines", lines20k, c, 9, haveVim)}; });
    if (!measures.empty()) print(inRounds(measures, rounds));
    measures.clear();

    const Command substituteA{":%s/a/b/g", ":%s/a/b/g<CR>", ":%s/a/b/g\r"};
    const std::string text100k = makeText(100'000);
    const std::string text1M = makeText(1'000'000);
    const std::string lines50k = makeLines(50'000);
    const std::string lines100k = makeLines(100'000);
    const std::string nonAsciiA = makeNonAsciiText(100'000) + "a";
    const std::string nonAsciiB = makeNonAsciiText(100'000, 1) + "b";
    const std::string asciiA = "a" + text1M + "a";
    const std::string asciiB = "b" + text1M + "b";
    const auto one = [](Row r) { return std::vector<Row>{std::move(r)}; };
    if (wanted("100k chars :%s/a/b/g"))
        measures.push_back([&] { return one(compareCommand(s, "100k chars", text100k, substituteA, 15, haveVim)); });
    if (wanted("1M chars :%s/a/b/g"))
        measures.push_back([&] { return one(compareCommand(s, "1M chars", text1M, substituteA, 7, haveVim)); });
    const Command globalCopy{":g/./t.", ":g/./t.<CR>", ":g/./t.\r"};
    if (wanted("50k lines :g/./t."))
        measures.push_back([&] { return one(compareCommand(s, "50k lines", lines50k, globalCopy, 3, haveVim)); });
    if (wanted("100k lines :g/./t."))
        measures.push_back([&] { return one(compareCommand(s, "100k lines", lines100k, globalCopy, 2, haveVim)); });
    if (wanted("load a new 100k non-ASCII text"))
        measures.push_back(
            [&] { return one(compareLoad(s, "load a new 100k non-ASCII text", nonAsciiA, nonAsciiB, 100, haveVim)); });
    if (wanted("load a new 1M ASCII text"))
        measures.push_back([&] { return one(compareLoad(s, "load a new 1M ASCII text", asciiA, asciiB, 40, haveVim)); });
    if (wanted("first search in a process, no match, 1M"))
        measures.push_back([&] { return one(compareFirstSearch(s, self, haveVim)); });
    if (wanted("per-key script")) measures.push_back([&] { return one(comparePerKeyScript(s, haveVim)); });
    if (wanted("undo steps"))
        measures.push_back([&] {
            auto [edit, undo] = compareLongHistory(s, haveVim);
            return std::vector<Row>{edit, undo};
        });
    if (!measures.empty()) print(inRounds(measures, rounds));
}

} // namespace KsVimBench
