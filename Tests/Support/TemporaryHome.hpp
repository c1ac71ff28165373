#pragma once
// HOME for a whole test or benchmark binary: a fresh private folder in the temporary folder,
// never the user's own, named "ks-<kind>-home-<pid>-XXXXXX", with the binary's temporary folder
// (TMPDIR) inside it. It is removed when the binary ends: at normal exit (the object is meant to
// be static, so a test ending the process with exit() still removes it), and when the binary is
// stopped by SIGTERM, SIGINT or SIGHUP, as a run cut short by a time limit or by hand is. A binary
// killed outright cannot remove its own; the next binary that makes a home removes every such
// folder whose process has gone.

#include <filesystem>
#include <string_view>

namespace KsTesting {

class TemporaryHome {
  public:
    explicit TemporaryHome(std::string_view kind);
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

    // The folders of binaries whose process no longer runs, removed; answers how many.
    static int removeAbandoned(const std::filesystem::path& temporary);

  private:
    std::filesystem::path path_;
};

} // namespace KsTesting
