/*
 * Starts a program in a process group of its own and polls until it ends or its deadline passes.
 * run takes the launch settings from SpawnSetup, spawns the child and asks reaped about it between
 * short sleeps. On a time-out it signals the whole group, watches the leader through
 * exitedUnreaped, and collects it with reapBlocking only after the last signal.
 */
#include "KsCorpus/ChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace KsCorpus::ChildProcess {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(2);

// waitpid without blocking; true once the child is gone (reaped here or, after ECHILD, elsewhere).
bool reaped(pid_t pid, int& status) {
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r == 0) return false;
        if (errno == EINTR) continue;
        return true;
    }
}

// Tells whether the child has ended without collecting it: WNOWAIT leaves it as a zombie, so its
// id stays taken. With WNOHANG, waitid also returns 0 when nothing has ended yet; si_pid is then
// 0, which is why info starts zeroed and is compared with pid.
bool exitedUnreaped(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno != EINTR) return true;
    }
}

void reapBlocking(pid_t pid, int& status) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The two flags record which init calls succeeded, so that the destructor destroys just those
// objects when prepare stops halfway.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    bool actionsReady = false;
    bool attrReady = false;

    bool prepare() {
        if (posix_spawn_file_actions_init(&actions) != 0) return false;
        actionsReady = true;
        if (posix_spawnattr_init(&attr) != 0) return false;
        attrReady = true;
        bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
#endif
        // Blocked and ignored signals are inherited through a launch. An empty mask and default
        // actions let SIGTERM reach the child even if this process blocks or ignores it.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
            sigaddset(&defaults, s);
        // Group 0 means the child's own pid becomes its group id, which kill(-pid) in run depends
        // on. Each attribute takes effect only if its flag is set as well.
        ok = ok && posix_spawnattr_setsigmask(&attr, &none) == 0 &&
             posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
             posix_spawnattr_setpgroup(&attr, 0) == 0 &&
             posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                 POSIX_SPAWN_SETSIGDEF) == 0;
        return ok;
    }

    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attrReady) posix_spawnattr_destroy(&attr);
    }
};

} // namespace

Result run(const std::string& program, const std::vector<std::string>& args,
           std::chrono::milliseconds deadline) {
    Result result;
    SpawnSetup setup;
    if (!setup.prepare()) return result;

    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    // These pointers lead into the strings of storage, which must stay unchanged until posix_spawn
    // returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const auto launched = Clock::now();
    if (posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ) != 0)
        return result;

    int status = 0;
    const auto end = launched + deadline;
    // The child is checked before the clock, so one that has already ended counts as exited even
    // when the deadline has passed.
    while (!reaped(pid, status)) {
        if (Clock::now() >= end) {
            // The group is signalled while its leader is still unreaped, so its id cannot
            // have been handed to another process.
            kill(-pid, SIGTERM);
            const auto grace = Clock::now() + std::chrono::milliseconds(200);
            while (!exitedUnreaped(pid) && Clock::now() < grace)
                std::this_thread::sleep_for(kPoll);
            // Sent even if the leader ended within the grace period, since other members of its
            // group may still be running.
            kill(-pid, SIGKILL);
            reapBlocking(pid, status);
            result.ending = Ending::timedOut;
            return result;
        }
        std::this_thread::sleep_for(kPoll);
    }
    result.ending = Ending::exited;
    result.status = status;
    return result;
}

} // namespace KsCorpus::ChildProcess
