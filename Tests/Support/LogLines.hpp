#pragma once
// The product log as a test reads it: its lines without their timestamps, and how often a line is there.

#include "Kestrova/Support/Log.hpp"
#include "Platform/Files.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// A text's lines, without their line feeds.
inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

inline std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    auto text = Platform::Files::read(Kestrova::Log::url()).value_or("");
    for (size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end - start);
        lines.push_back(line.substr(line.find(' ') + 1));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// How many times `line` is in the log (true when it is there at all).
inline std::size_t logged(const std::string& line) {
    auto lines = logLines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}
