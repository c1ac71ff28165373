#pragma once
// Files: the few file operations the program needs, with its rules built in.
//
// Paths are plain strings. `home()` is the user's home folder (the HOME environment variable, so
// tests can point it at a temporary folder). `writeAtomically` writes a uniquely named temporary in
// the same folder and renames it over the target; `append` opens the file for writing, seeks to its
// end and writes, or, when the file cannot be opened, writes the bytes as the whole new file — the
// log's rule. Paths of the system folders resolve through the world's file manager
// (FileManager.hpp). Failures are answered with false or absent, never thrown.

#include "Platform/Time.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Files {

std::string home();
std::string join(std::string_view folder, std::string_view name);
std::string parent(std::string_view path);

bool createDirectories(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
std::optional<std::string> read(const std::string& path);
bool writeAtomically(const std::string& path, std::string_view bytes);
bool append(const std::string& path, std::string_view bytes);
bool remove(const std::string& path);
bool rename(const std::string& from, const std::string& to);
std::optional<WallClock::time_point> modificationDate(const std::string& path);
std::vector<std::string> list(const std::string& folder);

// A regular file of at most `maximum` bytes, opened without following a final link.
struct BoundedRead {
    enum class Outcome { Read, Missing, Link, TooLarge, Unreadable };
    Outcome outcome;
    std::string bytes;
};
BoundedRead readBounded(const std::string& path, size_t maximum);
bool isLink(const std::string& path);

// The running program's own executable.
std::string executablePath();

} // namespace Platform::Files
