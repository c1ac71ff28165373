#pragma once
// Deep Bookmarks.plist files in both formats, made as text: the library's own writer recurses.

#include "FuzzTarget.hpp"

#include <cstdint>

namespace KsFuzz {

// `depth` folders around one leaf; with `hidden`, each level's opening pair is followed by a
// comment and an instruction that close it again to anyone counting tags without reading them.
inline std::string deepXml(int depth, bool hidden) {
    std::string open = "<dict><key>Children</key><array>";
    if (hidden) open += "<!-- </array></dict> --><?pi </array></dict>?>";
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)" +
           nested(open,
                  "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string>"
                  "<key>URLString</key><string>https://deep.example/</string></dict>",
                  "</array></dict>", depth) +
           "</plist>";
}

// A dictionary whose "Children" array holds the next, `depth` times, around an empty one.
inline std::string deepBinary(int depth) {
    std::string bytes = "bplist00";
    std::vector<std::uint32_t> offsets;
    auto reference = [&](std::uint32_t index) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>(index >> shift & 0xFF);
    };
    offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
    bytes += std::string("\x58") + "Children";
    for (int level = 0; level < depth; ++level) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes += '\xD1';
        reference(0);
        reference(2 + 2 * level);
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes += '\xA1';
        reference(3 + 2 * level);
    }
    offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
    bytes += '\xD0';
    auto table = static_cast<std::uint64_t>(bytes.size());
    for (auto offset : offsets)
        reference(offset);
    auto big = [&](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += static_cast<char>(value >> shift & 0xFF);
    };
    bytes += std::string(6, '\0') + '\0' + '\x04' + '\x04';
    big(offsets.size());
    big(1);
    big(table);
    return bytes;
}

} // namespace KsFuzz
