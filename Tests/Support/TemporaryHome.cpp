#include "TemporaryHome.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KsTesting {

namespace {

constexpr std::string_view kPrefix = "ks-";
constexpr std::string_view kMiddle = "-home-";

// The folder a signal handler removes: written once before the handlers go in, read only there.
char gSignalledPath[4096];

// What the kernel hands back from getdents64.
struct DirectoryEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Removes `name` below the folder `parent` with its whole content, by system calls alone, so a
// signal handler may run it whatever the interrupted thread was doing (no allocation, no lock).
void removeTreeSafely(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0) return;
    int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    // Removing entries while reading changes what is read: read from the start again until a
    // pass finds nothing left.
    for (bool removed = true; removed;) {
        removed = false;
        ::lseek(folder, 0, SEEK_SET);
        alignas(8) char buffer[4096];
        for (long read; (read = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0;) {
            for (long at = 0; at < read;) {
                auto* entry = reinterpret_cast<DirectoryEntry*>(buffer + at);
                at += entry->length;
                if (std::strcmp(entry->name, ".") == 0 || std::strcmp(entry->name, "..") == 0) continue;
                removeTreeSafely(folder, entry->name);
                removed = true;
            }
        }
    }
    ::close(folder);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void removeAndStop(int signal) {
    if (gSignalledPath[0] != '\0') removeTreeSafely(AT_FDCWD, gSignalledPath);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The process id in "ks-<kind>-home-<pid>-XXXXXX", or 0 when the name is not of that form.
pid_t ownerOf(std::string_view name) {
    if (!name.starts_with(kPrefix)) return 0;
    auto middle = name.find(kMiddle);
    if (middle == std::string_view::npos) return 0;
    auto digits = name.substr(middle + kMiddle.size());
    auto dash = digits.find('-');
    if (dash == 0 || dash == std::string_view::npos || digits.size() - dash - 1 != 6) return 0;
    pid_t pid = 0;
    for (char c : digits.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 100'000'000) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace

int TemporaryHome::removeAbandoned(const std::filesystem::path& temporary) {
    std::error_code error;
    int removed = 0;
    for (auto& entry : std::filesystem::directory_iterator(temporary, error)) {
        auto name = entry.path().filename().string();
        pid_t owner = ownerOf(name);
        if (owner <= 0 || owner == ::getpid()) continue;
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
            continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue; // still running, or not ours to ask
        std::error_code ignored;
        if (std::filesystem::remove_all(entry.path(), ignored) > 0) ++removed;
    }
    return removed;
}

TemporaryHome::TemporaryHome(std::string_view kind) {
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error) return;
    removeAbandoned(temporary);
    std::string pattern = (temporary / (std::string(kPrefix) + std::string(kind) + std::string(kMiddle) +
                                        std::to_string(::getpid()) + "-XXXXXX"))
                              .string();
    if (pattern.size() >= sizeof gSignalledPath || !::mkdtemp(pattern.data())) return;
    path_ = pattern;
    ::setenv("HOME", path_.c_str(), 1);
    // What the binary and the programs it starts make in the temporary folder (a simulated
    // desktop's disk, a child's scratch folder) goes inside the home, and goes with it.
    auto scratch = path_ / "tmp";
    if (std::filesystem::create_directory(scratch, error)) ::setenv("TMPDIR", scratch.c_str(), 1);
    std::memcpy(gSignalledPath, pattern.c_str(), pattern.size() + 1);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        if (std::signal(signal, SIG_IGN) != SIG_IGN) std::signal(signal, removeAndStop); // an ignored one stays so
}

TemporaryHome::~TemporaryHome() {
    if (path_.empty()) return;
    gSignalledPath[0] = '\0';
    std::error_code ignored; // nothing is left to report to
    std::filesystem::remove_all(path_, ignored);
}

} // namespace KsTesting
