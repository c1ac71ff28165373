#pragma once
// Process: child processes, always from an argument vector (posix_spawn), never through a shell
// built from data.
//
// Each standard stream is the null device, inherited, or a pipe the caller reads or writes. A child
// starts with no signal blocked and the usual signals at their default actions, whatever the
// parent did with its own. Every wait is bounded. A child nobody waits for is reaped in the
// background (`detach`, and the handle's destructor while the child still runs), so none is left
// as a zombie.
//
// Under a simulation, waiting for a child is outside work (Executor.hpp): the other simulated
// threads run meanwhile and virtual time does not pass it by. A world may install a launcher that
// serves programs the machine lacks (the simulation's stand-ins for /usr/bin/hidutil and other
// system tools) with the same handle, output and exit status.

#include "Platform/Time.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

enum class Stream { Null, Inherit, Pipe };
// Own: the child leads a new process group, and `terminate`, `kill` and `stop` reach the whole
// group, so helpers it starts end with it.
enum class ProcessGroup { Shared, Own };
// CloseOthers: nothing past the three standard streams reaches the child, even descriptors
// opened without close-on-exec by code that forgot it.
enum class OtherDescriptors { Inherit, CloseOthers };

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
    ProcessGroup group = ProcessGroup::Shared;
    OtherDescriptors otherDescriptors = OtherDescriptors::Inherit;
    // How long `runProcess` lets an overrunning child end after SIGTERM before it sends SIGKILL.
    Duration terminationGrace = Duration::zero();
};

class Process {
  public:
    virtual ~Process() = default;
    // Absent when the program cannot be started; `error` then describes why.
    static std::shared_ptr<Process> launch(const ProcessSpec& spec, std::string* error = nullptr);

    virtual int pid() const = 0;
    virtual bool isRunning() = 0;
    // To the child's group when it leads one (ProcessGroup::Own); nothing once it is reaped.
    virtual void terminate() = 0; // SIGTERM
    virtual void kill() = 0;      // SIGKILL
    // Ends the child: SIGTERM, then SIGKILL once `grace` has passed, then reaps it. A child leading
    // its group has the group killed even when the child itself ended within the grace.
    virtual void stop(Duration grace);
    // The exit status (or 128 + signal), absent when the child is still running after `timeout`.
    virtual std::optional<int> waitFor(Duration timeout) = 0;
    virtual void detach() = 0;

    // Pipes (only for streams given as Stream::Pipe).
    // False when the child no longer reads its input (it ended, or closed it): no SIGPIPE reaches
    // the writer. A full pipe is waited on for at most `inputWriteBound`, then false.
    virtual bool writeInput(std::string_view bytes) = 0;
    static constexpr Duration inputWriteBound = std::chrono::seconds(5);
    virtual void closeInput() = 0;
    // Everything written to the output pipes until the child ends or `timeout` passes.
    virtual std::string readOutput(Duration timeout) = 0;
    virtual std::string readErrorOutput(Duration timeout) = 0;
    // What the child wrote to its output pipe since the last read, never waiting; empty when
    // nothing is there (or the pipe reached its end).
    virtual std::string readAvailableOutput() = 0;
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

// Runs a child with piped output, waits at most `timeout`, stops it when it overruns
// (`terminationGrace`).
ProcessResult runProcess(ProcessSpec spec, Duration timeout, std::string_view input = {});

// Serves programs by path instead of the machine; installed per world.
class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Absent when the path is not one this launcher serves.
    virtual std::shared_ptr<Process> launch(const ProcessSpec& spec) = 0;
    // A program of the world that is not installed: its launch fails with `error`, and the
    // machine's own program of that path is never tried.
    virtual bool refuses(const ProcessSpec&, std::string& /*error*/) { return false; }
};

// An empty one: every program is the machine's own.
void installProcessLauncher(std::shared_ptr<ProcessLauncher> launcher);

} // namespace Platform
