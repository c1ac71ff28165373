/*
 * Makes a private temporary folder, moves small files in and out of it, and deletes folder trees.
 * A ScratchDir creates its folder when built and hands it to removeTree when destroyed, so files
 * placed inside need no cleanup of their own. Deletion works through open directory descriptors
 * and names relative to them, without following links. Writing goes through a uniquely named
 * temporary file and a rename, and reading accepts only valid UTF-8. Failures come back as false,
 * an empty optional or an empty path, not as exceptions of this code's own.
 */
#include "KsCorpus/Scratch.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KsCorpus {

namespace {

// Empties the directory behind dirFd but leaves the directory itself and the descriptor to the
// caller. Entries that cannot be examined or removed are passed over, so the work goes on with the
// rest.
void removeContents(int dirFd) {
    // closedir also closes the descriptor given to fdopendir, so the walk gets a duplicate and
    // dirFd stays usable for the deletions below.
    int walkFd = dup(dirFd);
    if (walkFd < 0) return;
    DIR* dir = fdopendir(walkFd);
    if (!dir) {
        close(walkFd);
        return;
    }
    // All names are collected before anything is deleted, because removing entries while readdir
    // is walking leaves it unspecified what the walk still returns.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        struct stat st {};
        // Looks at the entry itself: a link to a directory does not count as a directory here and
        // is unlinked like a file.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            int child = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removeContents(child);
                close(child);
            }
            unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

} // namespace

ScratchDir::ScratchDir() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "kscorpus.XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable string. On failure
    // path_ stays empty, which is what valid() tests.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
    if (valid()) Scratch::removeTree(path_);
}

namespace Scratch {

std::string newUuid() {
    // Each thread seeds its own generator once, on its first call, so no lock is needed.
    thread_local std::mt19937_64 gen{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t r = gen();
        for (int k = 0; k < 8; ++k)
            b[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    // The high four bits of byte 6 become the version, 4, and the top two bits of byte 8 become
    // binary 10. For example, 0xB7 turns into 0x47 in byte 6, and 0xC5 into 0x85 in byte 8.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 hyphens and the terminating zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

bool writeAtomically(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::path temp = path;
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    temp += "." + newUuid() + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    // A late write error can surface at close, so it too prevents the rename.
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

std::optional<std::string> readUtf8(const std::filesystem::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    // An empty file passes and gives an empty string, which differs from the empty optional of a
    // failure.
    if (!isValidUtf8(data)) return std::nullopt;
    return data;
}

void remove(const std::filesystem::path& path) {
    unlink(path.c_str());
}

void removeTree(const std::filesystem::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlink(path.c_str()); // a link or a file in its place goes, its target stays
        return;
    }
    removeContents(fd);
    close(fd);
    rmdir(path.c_str());
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an impossible lead byte.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Smallest code point for each length, indexed by len, which rejects overlong forms: C0 80
        // decodes to 0, below 0x80, and fails. E2 82 AC decodes to 0x20AC, at least 0x800, and
        // passes.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

} // namespace Scratch

} // namespace KsCorpus
