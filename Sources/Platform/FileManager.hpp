#pragma once
// FileManager: the system folders and the file operations that move whole bundles.
//
// Paths of the system folders ("/Applications", "/Volumes/…") are the system's own spelling;
// `resolve` gives where they really are (the same path on a real machine, a folder under the
// scenario's own root in a simulation, so that no scenario ever reaches the machine's folders).
// Every `Files` function resolves its paths this way. Failures answer false with a description.

#include <memory>
#include <optional>
#include <string>

namespace Platform {

class FileManager {
  public:
    virtual ~FileManager() = default;
    virtual std::string resolve(const std::string& path) = 0;
    // The user's Trash folder (resolved).
    virtual std::string trashFolder() = 0;
    // Moves an item into the Trash under a name not yet taken there.
    virtual bool trashItem(const std::string& path, std::string& error) = 0;
    // Copies a file or a whole folder to a path that must not exist yet.
    virtual bool copyItem(const std::string& from, const std::string& to, std::string& error) = 0;
    virtual bool moveItem(const std::string& from, const std::string& to, std::string& error) = 0;
    // The access the system grants beyond file modes (privacy grants, a read-only container).
    virtual bool mayRead(const std::string&) { return true; }
    virtual bool mayWrite(const std::string&) { return true; }
    // An application group's shared container; absent when the system gives none.
    virtual std::optional<std::string> groupContainer(const std::string& appGroup);
};

FileManager& fileManager();
void installFileManager(std::shared_ptr<FileManager> implementation);

// The real machine's operations on resolved paths, for implementations that only change where
// the folders are or when an operation fails.
namespace RealFiles {
std::string trashFolder();
bool trashItem(const std::string& resolvedPath, const std::string& resolvedTrash, std::string& error);
bool copyItem(const std::string& resolvedFrom, const std::string& resolvedTo, std::string& error);
bool moveItem(const std::string& resolvedFrom, const std::string& resolvedTo, std::string& error);
} // namespace RealFiles

} // namespace Platform
