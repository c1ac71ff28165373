// The client against real children, on real threads: the built program as the host, and small
// scripts that fail to be one.

#include "Kestrova/SelfTest/TestHostClient.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace Kestrova;
using Contents = TestHostClient::Contents;

namespace {

// This process's main bundle names `executable` while the test runs.
struct MainExecutable {
    // An empty optional gives a bundle without an executable path, which is one of the ways a
    // start can fail.
    explicit MainExecutable(std::optional<std::string> executable) {
        Platform::Bundle bundle;
        bundle.bundlePath = std::string(KESTROVA_APP_BUNDLE);
        bundle.bundleIdentifier = "com.kestrova.Kestrova";
        bundle.executablePath = std::move(executable);
        Platform::installMainBundle(bundle);
    }
    // Clears the installed bundle and does not bring back an earlier one, so two of these must not
    // be alive at the same time.
    ~MainExecutable() { Platform::installMainBundle(std::nullopt); }
};

std::string builtProgram() {
    return std::string(KESTROVA_APP_BUNDLE) + "/Contents/MacOS/Kestrova";
}

struct Scripts {
    // The process id in the name keeps test binaries running side by side apart. Two Scripts
    // objects in one process would share the folder, and the first to go would delete it for both.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ks-host-scripts-" + std::to_string(::getpid()));
    Scripts() { std::filesystem::create_directories(folder); }
    ~Scripts() { std::filesystem::remove_all(folder); }
    std::string make(const std::string& name, const std::string& body) {
        auto path = folder / name;
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement. That matters because Linux refuses to execute a file that is still open for
        // writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    std::string pidFile() const { return (folder / "pid").string(); }
    // Gives 0 when there is no file or no number in it, and gone() answers false for 0, so a
    // missing pid cannot pass for an ended process.
    int recordedPid() const {
        std::ifstream in(pidFile());
        int pid = 0;
        in >> pid;
        return pid;
    }
};

double realSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Signal 0 sends nothing and only asks whether the process exists. A child that has exited but has
// not been waited for still exists, so ESRCH proves that it was reaped too. The test for a
// positive pid matters because kill() takes 0 and negative values as process groups.
bool gone(int pid) {
    return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
}

} // namespace

TEST(TestHostProcess, HandshakeRoundTripAndQuit) {
    MainExecutable main(builtProgram());
    auto client = TestHostClient::start();
    ASSERT_TRUE(client);
    // Kept now, since the client is gone by the time the process is checked.
    int pid = client->pid();
    client->set("héllo\nwörld", 3);
    EXPECT_EQ(client->get(), (Contents{"héllo\nwörld", 3}));
    client->send("CLICKS");
    EXPECT_EQ(client->readLine(), "0 ");
    client->send("QUIT");
    EXPECT_EQ(client->readLine(), std::nullopt); // it ended without a word
    EXPECT_FALSE(client->running());
    client.reset();
    EXPECT_TRUE(gone(pid));
}

TEST(TestHostProcess, EndOfInputEndsTheHost) {
    MainExecutable main(builtProgram());
    Platform::ProcessSpec spec(builtProgram(), {"--testhost"});
    spec.input = spec.output = Platform::Stream::Pipe;
    auto host = Platform::Process::launch(spec);
    ASSERT_TRUE(host);
    host->writeInput("GET\n");
    // Input ends right behind the command, so the host has to answer what it was already sent
    // before it leaves with status 0.
    host->closeInput();
    EXPECT_EQ(host->readOutput(std::chrono::seconds(20)), "READY\n0 \n");
    EXPECT_EQ(host->waitFor(std::chrono::seconds(20)), 0);
}

// The script closes its input before it prints READY, so the pipe has lost its reader by the time
// start() returns. Its last exec turns the shell itself into sleep, so the pid stays the same and
// SIGKILL hits the process that the client watches.
TEST(TestHostProcess, WritingToAHostThatStoppedReadingCostsNothing) {
    Scripts scripts;
    // Says READY, closes its input and stays: every write meets a pipe nobody reads.
    MainExecutable main(scripts.make("deaf", "exec 0<&-\necho READY\nexec sleep 30"));
    auto client = TestHostClient::start();
    ASSERT_TRUE(client);
    for (int i = 0; i < 3; ++i)
        client->send("GET"); // no SIGPIPE ends this test binary
    EXPECT_TRUE(client->running());
    int pid = client->pid();
    ::kill(pid, SIGKILL);
    client->send("GET");
    // With the host killed there is no reply, and get() gives the empty text at -1 instead of
    // failing.
    EXPECT_EQ(client->get(), (Contents{"", -1}));
    client.reset();
    EXPECT_TRUE(gone(pid));
}

TEST(TestHostProcess, StartFails) {
    Scripts scripts;
    struct Row {
        const char* what;
        std::optional<std::string> executable;
        double atMost, atLeast;
    };
    // Each script records $$ first, and exec keeps that pid, so the file names the very process
    // that must be gone afterwards. The upper limits leave room for a slow machine. The lower
    // limit of 9.9 s shows that a silent host is given its full 10 s.
    const Row rows[] = {
        {"no executable path", std::nullopt, 3, 0},
        {"a missing executable", (scripts.folder / "missing").string(), 3, 0},
        {"an executable that exits", scripts.make("exits", "echo $$ > " + scripts.pidFile() + "\nexit 0"), 5,
         0},
        {"a wrong first line",
         scripts.make("wrong", "echo $$ > " + scripts.pidFile() + "\necho HELLO\nexec sleep 30"), 5, 0},
        {"a silent hung host", scripts.make("silent", "echo $$ > " + scripts.pidFile() + "\nexec sleep 60"),
         15, 9.9},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The first two rows run no script, so a file left by an earlier row would be taken for
        // theirs.
        std::filesystem::remove(scripts.pidFile());
        MainExecutable main(row.executable);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(TestHostClient::start());
        auto took = realSecondsSince(start);
        EXPECT_LE(took, row.atMost);
        EXPECT_GE(took, row.atLeast);
        if (std::filesystem::exists(scripts.pidFile())) EXPECT_TRUE(gone(scripts.recordedPid()));
    }
}
