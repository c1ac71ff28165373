// The built Kestrova executable as a real child process, with a temporary HOME of its own.

#include "Platform/Files.hpp"
#include "Platform/Process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using Platform::seconds;
namespace fs = std::filesystem;

namespace {

struct ChildAgent {
    fs::path home;
    fs::path bundle;
    std::shared_ptr<Platform::Process> process;

    // A copy of the bundle under a folder whose name a shell would misread if it were spliced in.
    explicit ChildAgent(bool copyBundle) {
        std::string pattern = (fs::temp_directory_path() / "ks-agent-XXXXXX").string();
        home = ::mkdtemp(pattern.data());
        bundle = KESTROVA_APP_BUNDLE;
        if (copyBundle) {
            auto copy = home / "it's a $(copy)" / "Kestrova.app";
            fs::create_directories(copy.parent_path());
            fs::copy(bundle, copy, fs::copy_options::recursive);
            bundle = copy;
        }
        Platform::ProcessSpec spec(executable());
        spec.environment = {{"HOME", home.string()}};
        process = Platform::Process::launch(spec);
    }
    ~ChildAgent() {
        if (process && process->isRunning()) process->stop(seconds(1));
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    std::string executable() const { return (bundle / "Contents/MacOS/Kestrova").string(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        std::ifstream log(home / "Library/Logs/Kestrova/kestrova.log");
        for (std::string line; std::getline(log, line);)
            found.push_back(line.substr(line.find(' ') + 1));
        return found;
    }
    bool logged(const std::string& line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool waitForLine(const std::string& prefix) const {
        for (int tries = 0; tries < 500; ++tries) {
            for (auto& line : lines())
                if (line.starts_with(prefix)) return true;
            Platform::sleepFor(Platform::milliseconds(10));
        }
        return false;
    }
};

} // namespace

TEST(StartupProcess, SigtermEndsWithStatus143AndOneLineWithoutTheExitHook) {
    ChildAgent agent(false);
    ASSERT_TRUE(agent.process);
    ASSERT_TRUE(agent.waitForLine("permissions: "));
    agent.process->terminate();
    EXPECT_EQ(agent.process->waitFor(seconds(5)), 143);
    auto lines = agent.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "terminating on signal 15");
    EXPECT_FALSE(agent.logged("process exit (atexit)"));
    EXPECT_FALSE(agent.logged("applicationWillTerminate"));
}

TEST(StartupProcess, TouchingTheExecutableRelaunchesAndEndsCleanly) {
    ChildAgent agent(true);
    ASSERT_TRUE(agent.process);
    ASSERT_TRUE(agent.waitForLine("permissions: "));
    // Past the launch baseline by more than the second's grace.
    Platform::sleepFor(seconds(1.2));
    ASSERT_EQ(::utimensat(AT_FDCWD, agent.executable().c_str(), nullptr, 0), 0);
    EXPECT_EQ(agent.process->waitFor(seconds(5)), 0);
    auto lines = agent.lines();
    auto changed = std::find(lines.begin(), lines.end(), "binary changed, relaunching");
    ASSERT_NE(changed, lines.end());
    ASSERT_GE(lines.end() - changed, 4);
    EXPECT_TRUE(changed[1].starts_with("applicationShouldTerminate called; stack: "));
    EXPECT_EQ(changed[2], "applicationWillTerminate");
    EXPECT_EQ(changed[3], "process exit (atexit)");
}
