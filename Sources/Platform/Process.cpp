/*
 * Starts children with posix_spawn and wraps each in a handle that owns the pid and the parent's
 * pipe ends. `launch` asks the world's launcher first, then builds pipes, file actions, signal
 * attributes, arguments and environment for the machine's own program. The handle records whether
 * the child was reaped or handed to a background thread, and both signalling and reaping depend on
 * that record. Blocking waits and pipe transfers go through `detail::blockOutside`. `runProcess`
 * puts the pieces together: launch, feed the input, collect both outputs, then wait or stop.
 */
#include "Platform/Process.hpp"

#include "Platform/Lock.hpp"
#include "Platform/Executor.hpp"
#include "Platform/World.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace Platform {

namespace {

// An exit with 3 gives 3, and a death by SIGKILL, number 9, gives 128 + 9 = 137.
int decodeStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Negative durations become 0, because `::poll` takes a negative timeout as a wait without end.
long long realMillis(Duration duration) {
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// Waits until the child has ended or `timeout` passes, without reaping it. False when this kernel
// cannot watch a pid this way.
bool awaitEnd(pid_t pid, Duration timeout) {
    // The pidfd turns readable when the process ends, and the child stays a zombie until
    // `waitpid`, so its pid cannot be reused meanwhile.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return false;
    pollfd entry{pidfd, POLLIN, 0};
    while (::poll(&entry, 1, static_cast<int>(realMillis(timeout))) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    // True covers a timeout as well as an ended child; callers find out which by calling `poll`
    // afterwards.
    return true;
}

// Collects a pipe until end of file or the real-time deadline (children run on real time even
// under the simulation).
void drainInto(int& fd, Duration timeout, std::string& bytes);

std::string drain(int& fd, Duration timeout) {
    std::string bytes;
    // A descriptor of -1 means the stream was not piped or has already reached its end.
    if (fd < 0) return bytes;
    detail::blockOutside([&] { drainInto(fd, timeout, bytes); });
    return bytes;
}

void drainInto(int& fd, Duration timeout, std::string& bytes) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // The remainder is cut toward zero, so a timeout of 0 normally still gets one non-waiting
        // poll and collects what is already there.
        if (left.count() < 0) break;
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // On a timeout the descriptor stays open, so a later call can go on reading where this one
        // stopped.
        if (ready <= 0) break;
        auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // End of file or a read error closes the pipe. `fd` refers to the handle's member, so
        // setting it to -1 keeps the destructor from closing the same number again.
        if (count <= 0) {
            ::close(fd);
            fd = -1;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

class ChildProcess final : public Process {
  public:
    ChildProcess(pid_t pid, ProcessGroup group, int input, int output, int errorOutput)
        : pid_(pid), group_(group), input_(input), output_(output), errorOutput_(errorOutput) {}

    ~ChildProcess() override {
        for (int fd : {input_, output_, errorOutput_})
            if (fd >= 0) ::close(fd);
        // Destroying the handle does not wait for the child or end it; a background thread takes
        // over the reaping.
        if (!reaped_) detach();
    }

    int pid() const override { return pid_; }

    bool isRunning() override { return !poll(); }

    void terminate() override { signal(SIGTERM); }
    void kill() override { signal(SIGKILL); }

    void stop(Duration grace) override {
        if (reaped_ || detached_) return;
        signal(SIGTERM);
        // Not reaped meanwhile: the pid, and with it the group, stay ours for the SIGKILL.
        detail::blockOutside([&] { awaitEnd(pid_, grace); });
        // Sent even when the child has already ended: its unreaped zombie keeps the pid reserved,
        // and other members of its group may still be running.
        signal(SIGKILL);
        // This wait does the reaping. A child that has not gone after five seconds is left to the
        // background thread, so the caller is not held up further.
        if (!waitFor(seconds(5))) detach();
    }

    std::optional<int> waitFor(Duration timeout) override {
        if (poll()) return status_;
        // `awaitExit` yields no result of its own, so the second `poll` below collects the status
        // if the child ended meanwhile.
        detail::blockOutside([&] { awaitExit(timeout); });
        if (poll()) return status_;
        return std::nullopt;
    }

    // Real waiting, outside any simulation's turn.
    void awaitExit(Duration timeout) {
        // Without pidfd support, `poll` is tried every 2 ms until the deadline; it reaps the child
        // as soon as it has ended.
        if (!awaitEnd(pid_, timeout)) {
            auto deadline = std::chrono::steady_clock::now() + timeout;
            while (!poll() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void detach() override {
        if (reaped_ || detached_) return;
        // Set before the thread starts, so that this handle stops calling `waitpid` and sending
        // signals: from here on the thread may reap the pid at any moment.
        detached_ = true;
        // The thread gets a copy of the pid because it may outlive this object.
        pid_t pid = pid_;
        std::thread([pid] {
            int raw = 0;
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }

    bool writeInput(std::string_view bytes) override {
        if (input_ < 0) return false;
        bool written = true;
        detail::blockOutside([&] { written = writeBounded(bytes); });
        return written;
    }
    // The pipe's end is non-blocking; a full pipe is polled until the bound. SIGPIPE is blocked on
    // this thread while it writes, and one raised by the write is taken before it is unblocked, so
    // neither a test binary nor the program is killed by a child that went away.
    bool writeBounded(std::string_view bytes) {
        sigset_t pipeOnly, previous;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before the write belongs to someone else and must stay
        // pending, so it is noted here and not taken below.
        bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        auto deadline = std::chrono::steady_clock::now() + inputWriteBound;
        bool ok = true, broken = false;
        while (!bytes.empty()) {
            auto written = ::write(input_, bytes.data(), bytes.size());
            if (written > 0) {
                // A pipe may accept only part of the data; the loop goes on with the rest.
                bytes.remove_prefix(static_cast<size_t>(written));
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                  std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    ok = false;
                    break;
                }
                // The result of this poll is not needed: the next write either makes progress,
                // fails, or comes back here to check the deadline.
                pollfd entry{input_, POLLOUT, 0};
                ::poll(&entry, 1, static_cast<int>(left.count()));
                continue;
            }
            // Only EPIPE comes with a SIGPIPE to take back; other failures end the loop without
            // one.
            broken = written < 0 && errno == EPIPE;
            ok = false;
            break;
        }
        if (broken && !alreadyPending) {
            // The zero timeout takes the pending signal if there is one and returns at once if
            // not. It must happen before the old mask is restored, or the signal would be
            // delivered then.
            timespec none{0, 0};
            while (::sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return ok;
    }
    void closeInput() override {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    std::string readOutput(Duration timeout) override { return drain(output_, timeout); }
    std::string readErrorOutput(Duration timeout) override { return drain(errorOutput_, timeout); }
    std::string readAvailableOutput() override {
        std::string bytes;
        char buffer[65536];
        while (output_ >= 0) {
            pollfd entry{output_, POLLIN, 0};
            int ready = ::poll(&entry, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            // Nothing is ready, so the pipe stays open for the next call.
            if (ready <= 0) break;
            auto count = ::read(output_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                ::close(output_);
                output_ = -1;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(count));
            // A read that does not fill the buffer has emptied the pipe for now. After exactly
            // 65536 bytes more may be waiting, so the loop polls again.
            if (static_cast<size_t>(count) < sizeof buffer) break;
        }
        return bytes;
    }

    void readOutputs(Duration timeout, std::string& output, std::string& errorOutput) override {
        detail::blockOutside([&] { readBoth(timeout, output, errorOutput); });
    }

    void readBoth(Duration timeout, std::string& output, std::string& errorOutput) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[65536];
        while (output_ >= 0 || errorOutput_ >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) break;
            // `::poll` skips negative descriptors and reports no events for them, so a pipe that
            // has already closed needs no special case while the other is still read.
            pollfd entries[2] = {{output_, POLLIN, 0}, {errorOutput_, POLLIN, 0}};
            int ready = ::poll(entries, 2, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            for (int i = 0; i < 2; ++i) {
                int& fd = i == 0 ? output_ : errorOutput_;
                // A hang-up is read as well, since bytes may remain in the pipe after the writer
                // has gone; only a read of 0 shows that it is empty.
                if (fd < 0 || !(entries[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                auto count = ::read(fd, buffer, sizeof buffer);
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) {
                    ::close(fd);
                    fd = -1;
                    continue;
                }
                (i == 0 ? output : errorOutput).append(buffer, static_cast<size_t>(count));
            }
        }
    }

  private:
    // Only while the child is unreaped and ours to reap: after that its pid may name another process.
    void signal(int number) {
        if (reaped_ || detached_) return;
        ::kill(group_ == ProcessGroup::Own ? -pid_ : pid_, number);
    }

    // The one place that records an exit. `waitpid` hands out a status once, so it is kept in
    // `status_` and later calls answer from there. A detached child is never reported as ended,
    // because its status goes to the background thread.
    bool poll() {
        if (reaped_) return true;
        if (detached_) return false;
        int raw = 0;
        auto result = ::waitpid(pid_, &raw, WNOHANG);
        if (result == pid_) {
            reaped_ = true;
            status_ = decodeStatus(raw);
        }
        return reaped_;
    }

    pid_t pid_;
    ProcessGroup group_;
    int input_, output_, errorOutput_;
    // Once this or `detached_` is set, the handle sends no signal and calls no `waitpid`.
    // `status_` has meaning only while this is true.
    bool reaped_ = false;
    bool detached_ = false;
    int status_ = -1;
};

} // namespace

// Built from the public calls for handles without a `stop` of their own. `ChildProcess` overrides
// it because its `waitFor` reaps the child, after which the group can no longer be signalled.
void Process::stop(Duration grace) {
    terminate();
    if (!waitFor(grace)) kill();
}

void installProcessLauncher(std::shared_ptr<ProcessLauncher> launcher) {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    services.launcher = std::move(launcher);
}

std::shared_ptr<Process> Process::launch(const ProcessSpec& spec, std::string* error) {
    // The pointer is copied under the lock and used after its release, so the launcher stays alive
    // through the calls and may take the lock itself.
    std::shared_ptr<ProcessLauncher> launcher;
    {
        auto& services = *detail::currentWorld().services;
        std::unique_lock held(services.lock);
        launcher = services.launcher;
    }
    if (launcher) {
        std::string refusal;
        if (launcher->refuses(spec, refusal)) {
            if (error) *error = std::move(refusal);
            return nullptr;
        }
        // An empty answer means the launcher does not serve this path, and the machine's program
        // is started instead.
        if (auto served = launcher->launch(spec)) return served;
    }
    auto fail = [&](int code) -> std::shared_ptr<Process> {
        if (error) *error = std::string("could not launch ") + spec.path + ": " + std::strerror(code);
        return nullptr;
    };
    // -1 marks an end that does not exist; `closeAll` and the handle both skip it.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    Stream modes[3] = {spec.input, spec.output, spec.errorOutput};
    auto closeAll = [&] {
        for (auto& pair : pipes)
            for (int fd : pair)
                if (fd >= 0) ::close(fd);
    };
    for (int stream = 0; stream < 3; ++stream) {
        // Close-on-exec keeps these ends out of other children started meanwhile. The `dup2`
        // actions below make copies without that flag, so this child gets just its own ends.
        if (modes[stream] == Stream::Pipe && ::pipe2(pipes[stream], O_CLOEXEC) != 0) {
            // The code is saved first because the closes in `closeAll` may change `errno`.
            int code = errno;
            closeAll();
            return fail(code);
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream = 0; stream < 3; ++stream) {
        if (modes[stream] == Stream::Null)
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY,
                                             0);
        if (modes[stream] == Stream::Pipe)
            posix_spawn_file_actions_adddup2(&actions, pipes[stream][stream == 0 ? 0 : 1], stream);
    }
    if (spec.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory->c_str());
    // File actions run in the order they are added, so this closing must follow the `dup2`
    // actions: the pipe ends they copy from usually have numbers of 3 and up.
    if (spec.otherDescriptors == OtherDescriptors::CloseOthers &&
        posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        closeAll();
        return fail(ENOSYS);
    }

    // A child must not inherit what this process did to its signals (a blocked mask, an ignored
    // SIGPIPE): the program would run differently here than when started by hand.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, number);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // An attribute set above takes effect only when its flag is given here.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (spec.group == ProcessGroup::Own) {
        // Group 0 makes the child lead a group numbered like its own pid, which is why `signal`
        // can reach that group with `-pid_`.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<std::string> argumentStorage{spec.path};
    argumentStorage.insert(argumentStorage.end(), spec.arguments.begin(), spec.arguments.end());
    // The pointers are taken only once the storage is complete, since adding a string could move
    // the others and leave the pointers dangling. The environment below is built in the same
    // order.
    std::vector<char*> argv;
    for (auto& argument : argumentStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentStorage;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        // The `=` is part of the comparison, so an entry for `PATH` replaces `PATH=/bin` but
        // leaves `PATHEXT=x` alone.
        for (auto& [name, value] : spec.environment)
            if (text.substr(0, name.size() + 1) == name + "=") replaced = true;
        if (!replaced) environmentStorage.emplace_back(text);
    }
    for (auto& [name, value] : spec.environment)
        environmentStorage.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environmentStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int code = ::posix_spawn(&pid, spec.path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // `posix_spawn` returns its error code directly and does not report it through `errno`.
    if (code != 0) {
        closeAll();
        return fail(code);
    }
    // Keep only the parent's ends.
    for (int stream = 0; stream < 3; ++stream) {
        int childEnd = stream == 0 ? 0 : 1;
        // If the parent kept the write end of an output pipe, reading it would never reach end of
        // file, even after the child had ended.
        if (pipes[stream][childEnd] >= 0) ::close(pipes[stream][childEnd]);
        pipes[stream][childEnd] = -1;
    }
    // Writes to the input are bounded (`writeInput`): its end never blocks.
    if (pipes[0][1] >= 0) ::fcntl(pipes[0][1], F_SETFL, ::fcntl(pipes[0][1], F_GETFL) | O_NONBLOCK);
    return std::make_shared<ChildProcess>(pid, spec.group, pipes[0][1], pipes[1][0], pipes[2][0]);
}

ProcessResult runProcess(ProcessSpec spec, Duration timeout, std::string_view input) {
    ProcessResult result;
    spec.output = Stream::Pipe;
    spec.errorOutput = Stream::Pipe;
    // With no input the child reads from the null device and sees end of file at once.
    spec.input = input.empty() ? Stream::Null : Stream::Pipe;
    auto child = Process::launch(spec, &result.launchError);
    if (!child) return result;
    if (!input.empty()) {
        child->writeInput(input);
        // Closing the pipe gives the child its end of file; one that reads until then would
        // otherwise keep waiting.
        child->closeInput();
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    child->readOutputs(timeout, result.output, result.errorOutput);
    auto left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
    // Reading ends early once both pipes close, and the child may exit a little later. At least 10
    // ms are left for that even when the reading used up the whole timeout.
    result.status = child->waitFor(std::max(left, Duration(milliseconds(10))));
    if (!result.status) {
        result.timedOut = true;
        // The status stays absent for a stopped child, but the output collected before the timeout
        // is still returned.
        child->stop(spec.terminationGrace);
    }
    return result;
}

} // namespace Platform
