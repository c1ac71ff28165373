/*
 * Points HOME at a fresh temporary folder on the first call, keeps it for later calls, and removes
 * it at normal exit.
 */
#include "FuzzTarget.hpp"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace KsFuzz {

namespace {

std::string& home() {
    static std::string folder;
    return folder;
}

void removeHome() {
    std::error_code ignored;
    std::filesystem::remove_all(home(), ignored);
}

} // namespace

void useTemporaryHome() {
    if (!home().empty()) return;
    std::string folder = (std::filesystem::temp_directory_path() / "ks-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    home() = folder;
    ::setenv("HOME", folder.c_str(), 1);
    // Registered after `home()` has built its static string, so the handler runs before that
    // string is destroyed.
    std::atexit(removeHome);
}

} // namespace KsFuzz
