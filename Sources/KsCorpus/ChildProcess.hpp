#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace KsCorpus::ChildProcess {

enum class Ending { exited, launchFailed, timedOut };

struct Result {
    Ending ending = Ending::launchFailed;
    int status = -1; // wait status when exited
};

// Runs program with exactly these arguments (no shell), standard streams on /dev/null, in a
// process group of its own. Past the deadline the group is terminated (then killed). The child
// is reaped on every path before this returns.
Result run(const std::string& program, const std::vector<std::string>& args,
           std::chrono::milliseconds deadline);

} // namespace KsCorpus::ChildProcess
