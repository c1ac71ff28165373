#pragma once

#include "../Tests/KsVim/EngineTestPeer.hpp"

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace KsVimBench {

// Prose-like lines of 60 characters, so line scans behave as on a real field.
inline std::string makeText(std::size_t characters) {
    static const std::string line = "The quick brown fox jumps over the lazy dog and runs away.\n";
    std::string out;
    out.reserve(characters);
    while (out.size() + line.size() <= characters) out += line;
    out.append(characters - out.size(), 'x');
    return out;
}

// Short lines of mixed words, one per line, as in a list or a log.
inline std::string makeLines(std::size_t lines) {
    static const char* const words[] = {"alpha line", "beta list", "gamma log", "delta lull", "epsilon"};
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i > 0) out += '\n';
        out += words[i % 5];
        out += ' ';
        out += std::to_string(i);
    }
    return out;
}

// Lines of 50 characters mixing the clusters that make splitting slow: ideographs, a family
// emoji joined by ZWJ, a flag, letters with combining marks, and a little ASCII.
inline std::string makeNonAsciiText(std::size_t characters, std::size_t shift = 0) {
    static const std::string pieces[] = {
        "\xe6\x97\xa5",
        "\xe6\x9c\xac",
        "\xe8\xaa\x9e",                                                             // 日本語
        "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", // family, ZWJ
        "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa",                                         // a flag
        "e\xcc\x81",
        "a\xcc\x8a\xcc\x81",                    // marks on ASCII letters
        "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7", // a conjunct
        " ",
        "x",
    };
    std::string out;
    std::size_t count = 0;
    for (std::size_t k = 0; count < characters; ++k, ++count) {
        if (count % 50 == 49) {
            out += '\n';
            continue;
        }
        out += pieces[(k * 7 + k / 3 + shift) % std::size(pieces)];
    }
    return out;
}

// What a user does in a long field: moves, small edits, undo and redo, repeats and searches.
inline constexpr const char* kScriptTokens[] = {
    "w",         "w",
    "b",         "e",
    "j",         "j",
    "k",         "l",
    "h",         "0",
    "$",         "}",
    "{",         "3w",
    "5j",        "fo",
    ";",         "x",
    "x",         "dd",
    "p",         "P",
    "dw",        "ciwword<Esc>",
    "Ahi<Esc>",  "onew line<Esc>",
    "J",         "r-",
    "~",         "u",
    "u",         "<C-r>",
    ".",         ".",
    "/fox<CR>",  "n",
    "n",         "N",
    "?lazy<CR>", "yyp",
    "D",         "I> <Esc>",
};

// The seeded script's commands, in the engine's notation, until they make at least `keys` keys.
inline std::vector<std::string> mixedScriptTokens(std::size_t keys) {
    std::mt19937 rng(20240612);
    std::vector<std::string> out;
    std::size_t made = 0;
    while (made < keys) {
        const std::string token = kScriptTokens[rng() % std::size(kScriptTokens)];
        made += KsVim::VimEngine::keysFromNotation(token).size();
        out.push_back(token);
    }
    return out;
}

inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The resident set of this process, in bytes.
inline double residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

} // namespace KsVimBench
