#pragma once
// WriteFailures: a write that fails says so. Files the program keeps (settings, the statistics
// queue, the Safari shared files, the mode file) keep their old copy on disk and the change in
// memory when a write fails; this tells the user once, and again at most once a minute for the
// same file and cause, so a full disk does not fill the log.

#include <string>

namespace Platform {

// "could not write <path>: <cause>" through the platform's reporter (Platform/Report.hpp).
void reportWriteFailure(const std::string& path, const std::string& cause);

} // namespace Platform
