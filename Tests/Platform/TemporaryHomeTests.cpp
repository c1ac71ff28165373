// The test binaries' own HOME: gone however the binary ends, and what a killed one left is taken
// away by the next.

#include "TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TemporaryHomeTest : testing::Test {
    fs::path folder = fs::path(std::getenv("HOME")) / "temporary";
    TemporaryHomeTest() { fs::create_directories(folder); }
    ~TemporaryHomeTest() override { fs::remove_all(folder); }
};

// A process id that no process has: a child that has ended and been reaped.
pid_t endedPid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(TemporaryHomeTest, OnlyFoldersOfEndedProcessesAreRemoved) {
    auto ended = std::to_string(endedPid());
    auto made = [&](const std::string& name) {
        fs::create_directories(folder / name / "Library");
        return folder / name;
    };
    auto abandoned = made("ks-test-home-" + ended + "-Ab12Cd");
    auto abandonedBench = made("ks-bench-home-" + ended + "-Ab12Cd");
    auto running = made("ks-test-home-" + std::to_string(::getppid()) + "-Ab12Cd");
    auto ours = made("ks-test-home-" + std::to_string(::getpid()) + "-Ab12Cd");
    auto unnamed = made("ks-test-home-Ab12Cd"); // no process named: nobody can tell it is over
    auto other = made("other-home-" + ended + "-Ab12Cd");
    std::ofstream(folder / ("ks-test-home-" + ended + "-Ef34Gh")) << "a file, not a home";

    EXPECT_EQ(KsTesting::TemporaryHome::removeAbandoned(folder), 2);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(abandonedBench));
    for (auto& kept : {running, ours, unnamed, other})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::exists(folder / ("ks-test-home-" + ended + "-Ef34Gh")));
}

// A binary's home, made in a child as a binary's main makes it; the child reports its path, then
// ends as `end` says (never through exit(), which would also end this binary's own home).
struct Ending {
    std::string path;
    int status = 0;
};
template <class End> Ending homeOfAChild(const fs::path& folder, End end) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setenv("TMPDIR", folder.c_str(), 1);
        KsTesting::TemporaryHome home("probe");
        std::string path = home.path().string() + "\n";
        (void)!::write(report[1], path.data(), path.size());
        end();
        ::_exit(3);
    }
    ::close(report[1]);
    std::string path;
    char c;
    while (::read(report[0], &c, 1) == 1 && c != '\n')
        path += c;
    ::close(report[0]);
    Ending ending{path};
    ::waitpid(child, &ending.status, 0);
    return ending;
}

TEST_F(TemporaryHomeTest, StoppingTheBinaryBySigtermRemovesItsHome) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer never hands a child forked from a threaded binary the signal it raises.
    GTEST_SKIP() << "not under ThreadSanitizer";
#endif
    auto stopped = homeOfAChild(folder, [] { ::kill(::getpid(), SIGTERM); ::pause(); });
    ASSERT_FALSE(stopped.path.empty());
    EXPECT_TRUE(stopped.path.find("/ks-probe-home-") != std::string::npos) << stopped.path;
    ASSERT_TRUE(WIFSIGNALED(stopped.status));
    EXPECT_EQ(WTERMSIG(stopped.status), SIGTERM) << "the signal still ends it";
    EXPECT_FALSE(fs::exists(stopped.path));
}

} // namespace
