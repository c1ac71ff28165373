/*
 * Wraps POSIX and std::filesystem calls so that the installed rules can redirect or refuse a path.
 * An operation typically asks mayRead or mayWrite with the path as the caller spelled it, then
 * passes the same path through at() to get its real place for the system call. The rules pointer
 * is the one piece of shared state; while it is null, paths are used as given and nothing is
 * refused. Contents pass through two loops, writeAll and readAndClose, which deal with short and
 * interrupted calls.
 */
#include "Platform/Files.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Files {

namespace fs = std::filesystem;

// Atomic because threads may be using the helpers while the rules are installed.
static std::atomic<Rules*> installedRules{nullptr};

void installRules(Rules* rules) {
    installedRules.store(rules);
}

// Where a path really is (system folders live under a simulated scenario's own root).
static std::string at(const std::string& path) {
    // Loaded once into a local, so the null check and the call see the same rules.
    auto* rules = installedRules.load();
    return rules ? rules->resolve(path) : path;
}

static bool mayRead(const std::string& path) {
    auto* rules = installedRules.load();
    return !rules || rules->mayRead(path);
}

static bool mayWrite(const std::string& path) {
    auto* rules = installedRules.load();
    return !rules || rules->mayWrite(path);
}

std::string home() {
    if (auto* rules = installedRules.load())
        if (auto own = rules->home()) return *own;
    return processHome();
}

std::string processHome() {
    // An empty HOME counts as unset, and the account's entry is asked next.
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    if (auto* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// Adds a slash only where one is needed: "/a" and "/a/" with "b" both give "/a/b", and an empty
// folder gives just "b". Unlike the path operator of std::filesystem, a name starting with a slash
// does not replace the folder.
std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string parent(std::string_view path) {
    return fs::path(std::string(path)).parent_path().string();
}

bool createDirectories(const std::string& path) {
    if (!mayWrite(path)) return false;
    std::error_code error;
    fs::create_directories(at(path), error);
    // The folder's presence decides, because create_directories also returns false when it already
    // existed. isDirectory resolves for itself, so it gets the unresolved path.
    return !error && isDirectory(path);
}

bool exists(const std::string& path) {
    struct stat info {};
    // stat follows links, so a dangling link does not exist here, though isLink still sees it.
    return ::stat(at(path).c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(at(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One write may take only part of the bytes: if 4 of 10 are taken, the loop goes on with the other
// 6. On failure errno is left as write set it, for the caller to read.
static bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

enum class ReadResult { Whole, Failed, TooLarge };

// Reads to the end and closes the descriptor; more than `maximum` bytes stops the read.
static ReadResult readAndClose(int fd, std::string& bytes, size_t maximum) {
    char buffer[65536];
    auto result = ReadResult::Whole;
    for (;;) {
        auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) result = ReadResult::Failed;
        // Zero is the end of the file and keeps the result Whole; a negative count was marked
        // Failed just above.
        if (count <= 0) break;
        bytes.append(buffer, static_cast<size_t>(count));
        // Exactly `maximum` bytes still pass. The check follows the append, so the string can
        // exceed the limit by up to one buffer before the read stops.
        if (bytes.size() > maximum) {
            result = ReadResult::TooLarge;
            break;
        }
    }
    ::close(fd);
    return result;
}

std::optional<std::string> read(const std::string& path) {
    if (!mayRead(path)) return std::nullopt;
    int fd = ::open(at(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    // With the largest possible string as the limit, only a read error matters here; the partial
    // bytes are then dropped.
    if (readAndClose(fd, bytes, std::string().max_size()) != ReadResult::Whole) return std::nullopt;
    return bytes;
}

Written writeAtomicallySaying(const std::string& path, std::string_view bytes) {
    auto failed = [](int error) { return Written{false, std::strerror(error)}; };
    if (!mayWrite(path)) return failed(EACCES);
    std::string target = at(path);
    // The temporary sits beside the target because rename can only replace a file within one
    // filesystem. mkstemp turns the six X's into a unique ending.
    std::string temporary = target + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failed(errno);
    int error = 0;
    // The bytes are flushed to disk before the rename, so the target's name does not come to stand
    // for unwritten data. The first error is kept; a later one from close does not hide it.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    // mkstemp makes the file readable by its owner alone; this opens reading to others.
    if (!error) ::chmod(temporary.c_str(), 0644);
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    // Whatever step failed, the old target is still untouched and only the temporary has to go.
    if (error) {
        ::unlink(temporary.c_str());
        return failed(error);
    }
    return {true, {}};
}

bool writeAtomically(const std::string& path, std::string_view bytes) {
    return writeAtomicallySaying(path, bytes).written;
}

bool append(const std::string& path, std::string_view bytes) {
    if (!mayWrite(path)) return false;
    std::string target = at(path);
    // Opened without O_CREAT, so that a missing file shows up as ENOENT and takes the separate
    // path below.
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        bool ok = ::lseek(fd, 0, SEEK_END) >= 0 && writeAll(fd, bytes);
        ::close(fd); // a close error is of no use to the caller
        return ok;
    }
    if (errno != ENOENT) return false; // a link, or a file we may not open: never replaced here
    // O_EXCL makes this fail if a file or link has appeared under the name since the first open,
    // instead of writing into it.
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ::close(fd);
    return ok;
}

bool remove(const std::string& path) {
    if (!mayWrite(path)) return false;
    std::error_code error;
    // Removing something that is not there answers false, with no error set. A link is removed
    // itself, not its target.
    return fs::remove(at(path), error) && !error;
}

bool rename(const std::string& from, const std::string& to) {
    // Both ends need the right to write, since the old folder loses an entry and the new one gains
    // it.
    if (!mayWrite(from) || !mayWrite(to)) return false;
    return ::rename(at(from).c_str(), at(to).c_str()) == 0;
}

std::optional<WallClock::time_point> modificationDate(const std::string& path) {
    struct stat info {};
    if (::stat(at(path).c_str(), &info) != 0) return std::nullopt;
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return WallClock::time_point(std::chrono::duration_cast<WallClock::time_point::duration>(since));
}

std::vector<std::string> list(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, just like an empty one. The names come
    // in no particular order.
    for (auto& entry : fs::directory_iterator(at(folder), error))
        names.push_back(entry.path().filename().string());
    return names;
}

BoundedRead readBounded(const std::string& path, size_t maximum) {
    // No following of a link: a request file planted as a link would make us read (and act on)
    // whatever it points at.
    if (!mayRead(path)) return {BoundedRead::Outcome::Unreadable, {}};
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the check for a
    // regular file then turns the pipe away.
    int fd = ::open(at(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // ELOOP is how O_NOFOLLOW reports that the last part of the path is a link.
        if (errno == ELOOP) return {BoundedRead::Outcome::Link, {}};
        return {errno == ENOENT ? BoundedRead::Outcome::Missing : BoundedRead::Outcome::Unreadable, {}};
    }
    struct stat info {};
    // Asks the open descriptor rather than the path, so the file checked is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {BoundedRead::Outcome::Unreadable, {}};
    }
    if (static_cast<unsigned long long>(info.st_size) > maximum) {
        ::close(fd);
        return {BoundedRead::Outcome::TooLarge, {}};
    }
    std::string bytes;
    switch (readAndClose(fd, bytes, maximum)) { // it may have grown since fstat
    case ReadResult::Whole:
        return {BoundedRead::Outcome::Read, std::move(bytes)};
    case ReadResult::TooLarge:
        return {BoundedRead::Outcome::TooLarge, {}};
    case ReadResult::Failed:
        break;
    }
    return {BoundedRead::Outcome::Unreadable, {}};
}

bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(at(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string executablePath() {
    char buffer[PATH_MAX];
    auto length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    if (length <= 0) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

bool isWritable(const std::string& path) {
    // access also fails for a file that does not exist yet, so such a path answers false.
    return mayWrite(path) && ::access(at(path).c_str(), W_OK) == 0;
}

std::string machineGroupContainer(const std::string& appGroup) {
    // As the system does, the container is there once asked for.
    auto path = join(join(home(), "Library/Group Containers"), appGroup);
    std::error_code ignored;
    // A failure to create the folder is ignored, and the path is returned all the same.
    fs::create_directories(path, ignored);
    return path;
}

std::optional<std::string> groupContainer(const std::string& appGroup) {
    auto* rules = installedRules.load();
    if (rules) return rules->groupContainer(appGroup);
    return machineGroupContainer(appGroup);
}

} // namespace Platform::Files
