#pragma once
// Files: the few file operations the program needs, with its rules built in.
//
// Paths are plain strings. `home()` is the user's home folder: the calling thread's world's own
// when it has one (a simulated scenario's, empty at its start), else the HOME environment variable,
// so tests can point it at a temporary folder. `writeAtomically` writes a uniquely named temporary in
// the same folder and renames it over the target (a link there is replaced, not followed); `append`
// opens the file for writing, seeks to its end and writes, or, when there is no file, writes the
// bytes as the whole new file — the log's rule. Paths of the system folders resolve through the
// installed rules (the world's file manager, FileManager.hpp, once the platform runs). Failures are
// answered with false or absent, never thrown.
//
// These helpers are a library of their own, so that a small helper program (the Safari extension's
// handler) can share them without the rest of the platform.

#include "Platform/Time.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Files {

std::string home();
// The process's home (HOME, else the account's), whatever world asks.
std::string processHome();
std::string join(std::string_view folder, std::string_view name);
std::string parent(std::string_view path);

bool createDirectories(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
std::optional<std::string> read(const std::string& path);
bool writeAtomically(const std::string& path, std::string_view bytes);
// The same, with the reason a failure had in the system's words ("No space left on device").
struct Written {
    bool written = false;
    std::string cause; // empty when written
    explicit operator bool() const { return written; }
};
Written writeAtomicallySaying(const std::string& path, std::string_view bytes);
// Never through a link: a link where the file should be fails the append (`isLink` tells).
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

// Whether the path may be written now (its folder's permission and the installed rules).
bool isWritable(const std::string& path);

// The shared container of an application group, absent when the system gives none; on this
// machine "~/Library/Group Containers/<group>", made when first asked for.
std::optional<std::string> groupContainer(const std::string& appGroup);
std::string machineGroupContainer(const std::string& appGroup);

// Where the program's files differ from the machine's: a simulated scenario keeps the system
// folders under a root of its own and may refuse reading or writing some folders. One set of
// rules serves the whole process; without any, every path is the machine's own and allowed.
struct Rules {
    virtual ~Rules() = default;
    virtual std::string resolve(const std::string& path) = 0;
    virtual bool mayRead(const std::string& path) = 0;
    virtual bool mayWrite(const std::string& path) = 0;
    virtual std::optional<std::string> groupContainer(const std::string& appGroup) = 0;
    // The calling thread's world's own home folder; absent: the process's.
    virtual std::optional<std::string> home() = 0;
};
// The rules must live as long as the process.
void installRules(Rules* rules);

} // namespace Platform::Files
