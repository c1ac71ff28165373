/*
 * Trashes, copies and moves items on the real disk, and links the Files helpers to the file
 * manager of the calling thread's world. makeFileManager installs one process-wide set of rules;
 * from then on a Files call asks those rules, which look up fileManager() on each question. The
 * machine's manager leaves paths unchanged and passes the work to RealFiles, which expects
 * resolved paths and reports a failure as false with a text in error.
 */
#include "Platform/FileManager.hpp"

#include "Platform/Files.hpp"
#include "Platform/World.hpp"

#include <filesystem>

namespace Platform {

namespace fs = std::filesystem;

namespace RealFiles {

std::string trashFolder() {
    return Files::join(Files::home(), ".Trash");
}

// A taken name gets a number from 2 up: with "Tool.app" already in the Trash, the next ones become
// "Tool.app 2" and "Tool.app 3".
bool trashItem(const std::string& resolvedPath, const std::string& resolvedTrash, std::string& error) {
    std::error_code failure;
    fs::create_directories(resolvedTrash, failure);
    auto name = fs::path(resolvedPath).filename().string();
    auto target = fs::path(resolvedTrash) / name;
    // symlink_status looks at the entry itself, so a dangling link still counts as a taken name.
    for (int copy = 2; fs::symlink_status(target, failure).type() != fs::file_type::not_found; ++copy)
        target = fs::path(resolvedTrash) / (name + " " + std::to_string(copy));
    return moveItem(resolvedPath, target.string(), error);
}

bool copyItem(const std::string& resolvedFrom, const std::string& resolvedTo, std::string& error) {
    std::error_code failure;
    if (fs::symlink_status(resolvedTo, failure).type() != fs::file_type::not_found) {
        error = "\"" + resolvedTo + "\" already exists";
        return false;
    }
    fs::create_directories(fs::path(resolvedTo).parent_path(), failure);
    // Links inside a folder are copied as links, not as the files they point at.
    fs::copy(resolvedFrom, resolvedTo, fs::copy_options::recursive | fs::copy_options::copy_symlinks, failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    return true;
}

bool moveItem(const std::string& resolvedFrom, const std::string& resolvedTo, std::string& error) {
    std::error_code failure;
    // A rename works within one filesystem; a target on another one fails and leaves the source
    // where it was.
    fs::rename(resolvedFrom, resolvedTo, failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    return true;
}

} // namespace RealFiles

namespace {

class MachineFileManager final : public FileManager {
  public:
    std::string resolve(const std::string& path) override { return path; }
    std::string trashFolder() override { return RealFiles::trashFolder(); }
    bool trashItem(const std::string& path, std::string& error) override {
        return RealFiles::trashItem(path, trashFolder(), error);
    }
    bool copyItem(const std::string& from, const std::string& to, std::string& error) override {
        return RealFiles::copyItem(from, to, error);
    }
    bool moveItem(const std::string& from, const std::string& to, std::string& error) override {
        return RealFiles::moveItem(from, to, error);
    }
};

// The file helpers answer every path through the calling thread's world's file manager.
class WorldRules final : public Files::Rules {
  public:
    std::string resolve(const std::string& path) override { return fileManager().resolve(path); }
    bool mayRead(const std::string& path) override { return fileManager().mayRead(path); }
    bool mayWrite(const std::string& path) override { return fileManager().mayWrite(path); }
    std::optional<std::string> groupContainer(const std::string& appGroup) override {
        return fileManager().groupContainer(appGroup);
    }
    std::optional<std::string> home() override {
        auto& world = detail::currentWorld();
        // An empty home means the world has none of its own; Files::home then falls back to the
        // process's.
        if (world.home.empty()) return std::nullopt;
        return world.home;
    }
};

} // namespace

std::optional<std::string> FileManager::groupContainer(const std::string& appGroup) {
    // Files::groupContainer would ask the installed rules, which lead back to this method without
    // end.
    return Files::machineGroupContainer(appGroup);
}

std::shared_ptr<FileManager> detail::makeFileManager() {
    // Never destroyed, like the real world: threads still running as the process ends ask it.
    static auto* rules = new WorldRules;
    Files::installRules(rules);
    return std::make_shared<MachineFileManager>();
}

} // namespace Platform
