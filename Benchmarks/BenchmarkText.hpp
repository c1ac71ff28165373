#pragma once

#include "../Tests/KsVim/EngineTestPeer.hpp"

#include <chrono>
#include <fstream>
#include <string>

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
