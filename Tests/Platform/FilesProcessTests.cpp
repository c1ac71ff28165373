#include "Platform/Files.hpp"
#include "Platform/Process.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <nlohmann/json.hpp>

using namespace Platform;

namespace {
// Real children on a loaded machine: a wait for what a test proves is bounded only against a hang.
constexpr Duration kHang = seconds(120);

// Polls on real time until the condition holds or a hang is certain.
template <class Condition> bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
} // namespace

TEST(Files, AtomicWriteAppendAndDates) {
    std::filesystem::remove_all(Files::join(Files::home(), "files-test"));
    auto folder = Files::join(Files::home(), "files-test/a/b");
    ASSERT_TRUE(Files::createDirectories(folder));
    EXPECT_TRUE(Files::createDirectories(folder)); // already there is fine
    auto path = Files::join(folder, "state.json");
    EXPECT_FALSE(Files::read(path));
    EXPECT_TRUE(Files::append(path, "one\n")); // missing file: written whole
    EXPECT_TRUE(Files::append(path, "two\n"));
    EXPECT_EQ(Files::read(path), "one\ntwo\n");
    EXPECT_TRUE(Files::writeAtomically(path, "new"));
    EXPECT_EQ(Files::read(path), "new");
    EXPECT_EQ(Files::list(folder), (std::vector<std::string>{"state.json"})); // no temporary left
    EXPECT_TRUE(Files::modificationDate(path));
    EXPECT_FALSE(Files::modificationDate(path + ".missing"));
    EXPECT_FALSE(Files::append(Files::join(folder, "no/such/dir/file"), "x"));
    EXPECT_FALSE(Files::writeAtomically(Files::join(folder, "no/such/file"), "x"));
    EXPECT_FALSE(Files::executablePath().empty());
}

TEST(Process, ArgumentVectorNeverPassesThroughAShell) {
    std::string hostile = "x; touch " + Files::home() + "/pwned";
    auto result = runProcess({"/bin/sh", {"-c", "printf '%s' \"$1\"", "sh", hostile}}, kHang);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, hostile);
    EXPECT_FALSE(Files::exists(Files::home() + "/pwned"));
}

TEST(Process, PipesStatusAndErrors) {
    auto result = runProcess({"/bin/cat", {}}, kHang, "piped input");
    EXPECT_EQ(result.output, "piped input");
    EXPECT_EQ(runProcess({"/bin/sh", {"-c", "echo oops >&2; exit 3"}}, kHang).errorOutput, "oops\n");
    EXPECT_EQ(runProcess({"/bin/sh", {"-c", "exit 3"}}, kHang).status, 3);
    // Much more than a pipe holds on both streams at once.
    auto flood = runProcess({"/bin/sh", {"-c", "head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero"}},
                            kHang);
    EXPECT_EQ(flood.status, 0);
    EXPECT_EQ(flood.output.size(), 300000u);
    EXPECT_EQ(flood.errorOutput.size(), 300000u);
    auto slow = runProcess({"/bin/sleep", {"30"}}, milliseconds(100));
    EXPECT_TRUE(slow.timedOut);
    EXPECT_FALSE(slow.status);
    auto missing = runProcess({"/no/such/tool", {}}, seconds(1));
    EXPECT_FALSE(missing.status);
    EXPECT_NE(missing.launchError.find("/no/such/tool"), std::string::npos);
}

TEST(Process, WaitsAreBoundedAndTerminateWorks) {
    std::string error;
    auto child = Process::launch({"/bin/sleep", {"30"}}, &error);
    ASSERT_TRUE(child) << error;
    EXPECT_TRUE(child->isRunning());
    EXPECT_FALSE(child->waitFor(milliseconds(50)));
    child->terminate();
    EXPECT_EQ(child->waitFor(kHang), 128 + 15);
    EXPECT_FALSE(child->isRunning());
}

TEST(Process, HardenedChildSeesOnlyNullStreamsItsOwnGroupAndDefaultSignals) {
    // No close-on-exec, as careless code would leave it; numbered far above the descriptors the
    // child's shell opens for its own pipeline, which would otherwise show under the same number.
    int opened = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(opened, 0);
    int leaked = ::fcntl(opened, F_DUPFD, 200);
    ::close(opened);
    ASSERT_GE(leaked, 200);
    // What the parent does with its own signals must not reach the child.
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &previous);
    auto previousPipe = std::signal(SIGPIPE, SIG_IGN);

    // A pipeline runs its parts in children, so /proc/$$ shows the shell's own streams.
    const std::string script = "{ readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2; "
                               "test -e /proc/$$/fd/" + std::to_string(leaked) + " && echo leaked; "
                               "test \"$(ps -o pgid= $$)\" -eq $$ && echo leads; "
                               "grep -E 'SigBlk|SigIgn' /proc/$$/status; } | cat > \"$1\"";
    auto out = Files::join(Files::home(), "hardened.txt");
    ProcessSpec spec("/bin/sh", {"-c", script, "sh", out});
    spec.group = ProcessGroup::Own;
    spec.otherDescriptors = OtherDescriptors::CloseOthers;
    auto child = Process::launch(spec);
    std::optional<int> status = child ? child->waitFor(kHang) : std::nullopt;

    std::signal(SIGPIPE, previousPipe);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(leaked);
    EXPECT_EQ(status, 0);
    auto report = Files::read(out).value_or("");
    auto ignoredAt = report.find("SigIgn:\t");
    ASSERT_NE(ignoredAt, std::string::npos) << report;
    EXPECT_EQ(report.substr(0, ignoredAt), "/dev/null\n/dev/null\n/dev/null\nleads\nSigBlk:\t0000000000000000\n");
    auto ignored = std::stoull(report.substr(ignoredAt + 8), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << report;
}

TEST(Process, StopReachesTheWholeGroupEvenWhenItsLeaderEndsInTheGrace) {
    // The leader dies of SIGTERM; its helper ignores SIGTERM and is left to the group's SIGKILL.
    auto helperFile = Files::join(Files::home(), "helper.pid");
    ProcessSpec spec("/bin/sh",
                     {"-c", "(trap '' TERM; exec sleep 30) & echo $! > \"$1\"; wait", "sh", helperFile});
    spec.group = ProcessGroup::Own;
    // A grace far longer than any slow turn of the machine: ending well inside it shows the
    // leader's end cut it short.
    spec.terminationGrace = seconds(60);
    auto started = std::chrono::steady_clock::now();
    auto result = runProcess(spec, milliseconds(300));
    EXPECT_TRUE(result.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the leader ended at once";

    auto helper = Files::read(helperFile);
    ASSERT_TRUE(helper);
    auto alive = [pid = std::stoi(*helper)] {
        auto status = Files::read("/proc/" + std::to_string(pid) + "/stat");
        return status && status->find(") Z ") == std::string::npos;
    };
    EXPECT_TRUE(eventually([&] { return !alive(); })); // its new parent reaps it in its own time
}

TEST(Process, DetachedChildrenAreReaped) {
    int pid = 0;
    {
        auto child = Process::launch({"/bin/true", {}});
        ASSERT_TRUE(child);
        pid = child->pid();
    } // nobody waits
    auto zombie = [pid] {
        auto status = Files::read("/proc/" + std::to_string(pid) + "/stat");
        return status && status->find(") Z ") != std::string::npos;
    };
    EXPECT_TRUE(eventually([&] { return !zombie() && !Files::exists("/proc/" + std::to_string(pid)); }));
}

TEST(Process, SimulatedToolsStandInForMissingSystemToolsInTheirWorldOnly) {
    std::vector<std::string> calls;
    {
        Sim::Simulation sim;
        sim.desktop.registerTool("/usr/bin/sw_vers", [&](const Sim::ToolInvocation& call) {
            std::string joined;
            for (auto& argument : call.arguments)
                joined += argument + " ";
            calls.push_back(joined);
            return Sim::ToolOutcome{0, "ok\n", ""};
        });
        auto tool = Process::launch({"/usr/bin/sw_vers", {"-productVersion"}});
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->waitFor(seconds(1)), 0);
        auto piped = runProcess({"/usr/bin/sw_vers", {"list"}}, seconds(1));
        EXPECT_EQ(piped.output, "ok\n");
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"-productVersion ", "list "}));
    // The real program's world has no stand-ins: the machine has no such program.
    std::string error;
    EXPECT_FALSE(Process::launch({"/usr/bin/sw_vers", {}}, &error));
    EXPECT_NE(error.find("/usr/bin/sw_vers"), std::string::npos);
}
