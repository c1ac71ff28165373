/*
 * Builds property lists as plain strings and writes them under the home directory that
 * Platform::Files reports, so a scenario chooses a text, hands it to the planting call and removes
 * the folders afterwards.
 */
#pragma once
// Safari's bookmarks file as the Safari scenarios plant it: a good one with one bookmark, one whose
// root is not a dictionary, and one nested deeper than any bookmarks file.

#include "Platform/Files.hpp"

#include <filesystem>
#include <string>

namespace Kestrova::Testing::SafariFiles {

inline std::string bookmarksPath() {
    return Platform::Files::join(Platform::Files::home(), "Library/Safari/Bookmarks.plist");
}

inline bool plant(const std::string& bytes) {
    Platform::Files::createDirectories(Platform::Files::parent(bookmarksPath()));
    return Platform::Files::writeAtomically(bookmarksPath(), bytes);
}

// Takes away both folders with everything in them. The error_code overloads report a failure
// through their argument instead of throwing filesystem_error, so a scenario that planted nothing
// can call this too.
inline void clear() {
    std::error_code ignored;
    std::filesystem::remove_all(Platform::Files::join(Platform::Files::home(), "Library/Group Containers"),
                                ignored);
    std::filesystem::remove_all(Platform::Files::join(Platform::Files::home(), "Library/Safari"), ignored);
}

// The url goes into the XML as it is, so a caller must pass characters such as & already escaped.
inline std::string good(const std::string& url = "https://a.example/") {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Children</key><array>)"
           R"(<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>URLString</key><string>)" +
           url + "</string></dict></array></dict></plist>";
}

inline std::string withoutDictionary() {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><string>x</string></array></plist>)";
}

// Each level opens a dict and an array, so the default of 1000 nests 2000 containers.
inline std::string tooDeep(int depth = 1000) {
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    for (int level = 0; level < depth; ++level)
        text += "<dict><key>Children</key><array>";
    for (int level = 0; level < depth; ++level)
        text += "</array></dict>";
    return text + "</plist>";
}

} // namespace Kestrova::Testing::SafariFiles
