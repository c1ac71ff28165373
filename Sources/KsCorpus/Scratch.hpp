#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace KsCorpus {

// A private folder (mode 0700) in the system's temporary directory, removed with everything in
// it when the object goes; links inside are removed, never followed.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    bool valid() const { return !path_.empty(); }

  private:
    std::filesystem::path path_;
};

namespace Scratch {
// A random (version 4) UUID in its standard upper-case form.
std::string newUuid();
// Writes through a fresh private file beside path, then renames it over path.
bool writeAtomically(const std::filesystem::path& path, std::string_view content);
// The file's bytes when it can be read and is valid UTF-8; never follows a final link.
std::optional<std::string> readUtf8(const std::filesystem::path& path);
// Unlinks a file; a failure is ignored.
void remove(const std::filesystem::path& path);
// Removes a folder tree without following links inside it.
void removeTree(const std::filesystem::path& path);
bool isValidUtf8(std::string_view s);
} // namespace Scratch

} // namespace KsCorpus
