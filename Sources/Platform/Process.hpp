#pragma once
// Process: child processes, always from an argument vector (posix_spawn), never through a shell
// built from data.
//
// Each standard stream is the null device, inherited, or a pipe the caller reads or writes. Every
// wait is bounded. A child nobody waits for is reaped in the background (`detach`, and the handle's
// destructor while the child still runs), so none is left as a zombie.
//
// Tools of the real system that this machine lacks (/usr/bin/hidutil, /usr/bin/tccutil,
// /usr/bin/open, /usr/sbin/diskutil) are served by simulated tools registered under their path:
// `launch` runs the registered handler on a thread of its own instead of a program, with the same
// handle, pid-like number, output and exit status.

#include "Platform/Time.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class Stream { Null, Inherit, Pipe };

struct ProcessSpec {
    ProcessSpec(std::string path, std::vector<std::string> arguments = {})
        : path(std::move(path)), arguments(std::move(arguments)) {}
    std::string path;
    std::vector<std::string> arguments; // without the program itself
    Stream input = Stream::Null;
    Stream output = Stream::Null;
    Stream errorOutput = Stream::Null;
    std::optional<std::string> workingDirectory;
    std::vector<std::pair<std::string, std::string>> environment; // added to the parent's
};

class Process {
  public:
    virtual ~Process() = default;
    // Absent when the program cannot be started; `error` then describes why.
    static std::shared_ptr<Process> launch(const ProcessSpec& spec, std::string* error = nullptr);

    virtual int pid() const = 0;
    virtual bool isRunning() = 0;
    virtual void terminate() = 0; // SIGTERM
    virtual void kill() = 0;      // SIGKILL
    // The exit status (or 128 + signal), absent when the child is still running after `timeout`.
    virtual std::optional<int> waitFor(Duration timeout) = 0;
    virtual void detach() = 0;

    // Pipes (only for streams given as Stream::Pipe).
    virtual bool writeInput(std::string_view bytes) = 0;
    virtual void closeInput() = 0;
    // Everything written to the output pipes until the child ends or `timeout` passes.
    virtual std::string readOutput(Duration timeout) = 0;
    virtual std::string readErrorOutput(Duration timeout) = 0;
    // Both output pipes at once, so a child filling one while the other is read cannot stall.
    virtual void readOutputs(Duration timeout, std::string& output, std::string& errorOutput) = 0;
};

struct ProcessResult {
    std::optional<int> status; // absent: could not start, or killed after the timeout
    std::string output;
    std::string errorOutput;
    bool timedOut = false;
    std::string launchError;
};

// Runs a child with piped output, waits at most `timeout`, kills it when it overruns.
ProcessResult runProcess(ProcessSpec spec, Duration timeout, std::string_view input = {});

// Simulated tools --------------------------------------------------------------------------------

struct ToolInvocation {
    std::vector<std::string> arguments;
    std::string input;
};
struct ToolOutcome {
    int status = 0;
    std::string output;
    std::string errorOutput;
};
using SimulatedTool = std::function<ToolOutcome(const ToolInvocation&)>;

void registerSimulatedTool(std::string path, SimulatedTool tool);
void removeSimulatedTool(const std::string& path);

} // namespace Platform
