// The built Kestrova executable as a real child process, with a temporary HOME of its own. On a
// loaded machine a child may take long to start or end: every wait is for the event it proves,
// bounded only against a hang.

#include "Platform/Files.hpp"
#include "Platform/Process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

using Platform::seconds;
namespace fs = std::filesystem;

namespace {

// Owns one running child and the folder it uses as HOME. The child is launched in the constructor
// and stopped in the destructor, so a test's block is the child's lifetime.
struct ChildAgent {
    bool ownHome;
    fs::path home;
    fs::path bundle;
    std::shared_ptr<Platform::Process> process;

    // A copy of the bundle under a folder whose name a shell would misread if it were spliced in.
    // With a home given, that one is used and left in place.
    explicit ChildAgent(bool copyBundle, fs::path givenHome = {},
                        std::map<std::string, std::string> environment = {})
        : ownHome(givenHome.empty()) {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and the string must
        // outlive the call.
        std::string pattern = (fs::temp_directory_path() / "ks-agent-XXXXXX").string();
        home = ownHome ? fs::path(::mkdtemp(pattern.data())) : givenHome;
        bundle = KESTROVA_APP_BUNDLE;
        if (copyBundle) {
            auto copy = home / "it's a $(copy)" / "Kestrova.app";
            fs::create_directories(copy.parent_path());
            fs::copy(bundle, copy, fs::copy_options::recursive);
            bundle = copy;
        }
        // Built after the optional copy, because executable() follows whatever bundle is at this
        // point.
        Platform::ProcessSpec spec(executable());
        // Set last, so a HOME passed in by the caller cannot send the child to another folder than
        // the one lines() reads.
        environment["HOME"] = home.string();
        spec.environment = {environment.begin(), environment.end()};
        process = Platform::Process::launch(spec);
    }
    // The child is stopped before its home is removed, so it is not still writing there. The error
    // code overload keeps a failed removal from throwing out of a destructor.
    ~ChildAgent() {
        if (process && process->isRunning()) process->stop(seconds(1));
        std::error_code ignored;
        if (ownHome) fs::remove_all(home, ignored);
    }
    std::string executable() const { return (bundle / "Contents/MacOS/Kestrova").string(); }
    // Reads the whole log again on each call and drops the first word of each line: "12:00
    // permissions: x" becomes "permissions: x". A line without a space stays whole, since npos + 1
    // wraps to 0. A log that does not exist yet gives an empty list.
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        std::ifstream log(home / "Library/Logs/Kestrova/kestrova.log");
        for (std::string line; std::getline(log, line);)
            found.push_back(line.substr(line.find(' ') + 1));
        return found;
    }
    // Compares the complete line after its first word, where waitForLine is content with a prefix.
    bool logged(const std::string& line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // Polls the log every 10 ms. The lines are looked at before the clock, so the log is read at
    // least once and a line that came just before the deadline still counts.
    bool waitForLine(const std::string& prefix) const {
        auto deadline = Platform::Clock::now() + kHang;
        for (;;) {
            for (auto& line : lines())
                if (line.starts_with(prefix)) return true;
            if (Platform::Clock::now() > deadline) return false;
            Platform::sleepFor(Platform::milliseconds(10));
        }
    }
    static constexpr Platform::Duration kHang = seconds(120);
};

} // namespace

// Waiting for the permissions line first means the signal meets an agent well into its launch. 143
// is 128 + 15, the usual status for an end by SIGTERM.
TEST(StartupProcess, SigtermEndsWithStatus143AndOneLineWithoutTheExitHook) {
    ChildAgent agent(false);
    ASSERT_TRUE(agent.process);
    ASSERT_TRUE(agent.waitForLine("permissions: "));
    agent.process->terminate();
    EXPECT_EQ(agent.process->waitFor(ChildAgent::kHang), 143);
    // Read after the child has ended, so the last line here is the last one it will write.
    auto lines = agent.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "terminating on signal 15");
    EXPECT_FALSE(agent.logged("process exit (atexit)"));
    EXPECT_FALSE(agent.logged("applicationWillTerminate"));
}

// Works on a copy, because the test changes the executable's date and the built bundle is shared
// with the other tests.
TEST(StartupProcess, TouchingTheExecutableRelaunchesAndEndsCleanly) {
    ChildAgent agent(true);
    ASSERT_TRUE(agent.process);
    ASSERT_TRUE(agent.waitForLine("permissions: "));
    // Past the launch baseline by more than the second's grace. The baseline is the date the
    // executable has when the launch reads it, which no line marks: each touch moves the date
    // 5 s past the one before, until the agent has ended.
    struct stat before {};
    ASSERT_EQ(::stat(agent.executable().c_str(), &before), 0);
    timespec times[2] = {before.st_atim, before.st_mtim};
    std::optional<int> status;
    // Each pass waits up to 3 s for the end and touches again if there was none. If the launch
    // read its date after the second touch, 10 s past the original, the third at 15 s is still 5 s
    // beyond that baseline.
    for (auto deadline = Platform::Clock::now() + ChildAgent::kHang;
         !status && Platform::Clock::now() < deadline;) {
        times[1].tv_sec += 5;
        ASSERT_EQ(::utimensat(AT_FDCWD, agent.executable().c_str(), times, 0), 0);
        status = agent.process->waitFor(seconds(3));
    }
    EXPECT_EQ(status, 0);
    auto lines = agent.lines();
    auto changed = std::find(lines.begin(), lines.end(), "binary changed, relaunching");
    ASSERT_NE(changed, lines.end());
    // Counts the found line itself, so that changed[1] to changed[3] below stay inside the list.
    ASSERT_GE(lines.end() - changed, 4);
    EXPECT_TRUE(changed[1].starts_with("applicationShouldTerminate called; stack: "));
    EXPECT_EQ(changed[2], "applicationWillTerminate");
    EXPECT_EQ(changed[3], "process exit (atexit)");
}

// All three launches share one home, which ChildAgent leaves in place because it was given. Files
// left by an earlier launch are therefore there for the next one to deal with.
TEST(StartupProcess, LaunchesWithoutStatisticsLeaveOneCrashCatcherFileBehind) {
    std::string pattern = (fs::temp_directory_path() / "ks-agent-XXXXXX").string();
    fs::path home = ::mkdtemp(pattern.data());
    auto folder = home / "Library/Application Support/Kestrova/Diagnostics";
    for (int launch = 0; launch < 3; ++launch) {
        SCOPED_TRACE(launch);
        ChildAgent agent(false, home, {{"KESTROVA_NO_ANALYTICS", "1"}});
        ASSERT_TRUE(agent.process);
        ASSERT_TRUE(agent.waitForLine("permissions: "));
        agent.process->terminate();
        EXPECT_EQ(agent.process->waitFor(ChildAgent::kHang), 143);
        size_t reports = 0;
        for (auto& entry : fs::directory_iterator(folder))
            reports += entry.path().filename().string().starts_with("crash-");
        EXPECT_EQ(reports, 1u); // the run's own; the earlier runs' went as it started
        // Without this the next launch's waitForLine would find the permissions line of this run
        // and return before the new child had got that far.
        fs::remove(home / "Library/Logs/Kestrova/kestrova.log");
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

namespace {

// A PNG file's width and height in pixels; absent when it is not one.
std::optional<std::pair<unsigned, unsigned>> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Enough for the signature and the start of the first chunk, up to the width at byte 16 and
    // the height at byte 20. A shorter file fails the read and counts as no PNG.
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
    if (header[0] != 0x89 || header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return std::nullopt;
    // Most significant byte first: 00 00 05 A0 gives 5 * 256 + 160 = 1440. The casts come before
    // the shifts so that a high first byte does not overflow a signed int.
    auto number = [&](int at) {
        return unsigned(header[at]) << 24 | unsigned(header[at + 1]) << 16 | unsigned(header[at + 2]) << 8 |
               unsigned(header[at + 3]);
    };
    return std::pair{number(16), number(20)};
}

} // namespace

TEST(StartupProcess, RenderUiWritesEveryShotAtTwiceItsSizeAndExits) {
    std::string pattern = (fs::temp_directory_path() / "ks-render-XXXXXX").string();
    fs::path home = ::mkdtemp(pattern.data());
    auto folder = home / "pictures";
    Platform::ProcessSpec spec(std::string(KESTROVA_APP_BUNDLE) + "/Contents/MacOS/Kestrova",
                               {"--render-ui", folder.string()});
    spec.environment = {{"HOME", home.string()}};
    auto result = Platform::runProcess(spec, seconds(180));
    EXPECT_EQ(result.status, 0) << result.errorOutput;
    // Pixels, at two per point: 1440 by 2200 is a page of 720 by 1100.
    const std::map<std::string, std::pair<unsigned, unsigned>> expected = {
        {"general", {1440, 2200}}, {"vim", {1440, 2200}},      {"moves", {1440, 2200}},
        {"click", {1440, 2200}},   {"scroll", {1440, 2200}},   {"safari", {1440, 2200}},
        {"keyboard", {1440, 2200}}, {"appearance", {1440, 2200}}, {"apps", {1440, 2200}},
        {"about", {1440, 2200}},   {"debug", {1440, 5800}},    {"window", {1920, 1400}},
        {"indicator-auto", {1200, 584}}, {"indicator-notch", {1200, 308}}, {"indicator-menuBar", {1200, 308}},
    };
    size_t files = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        ++files;
        auto name = entry.path().stem().string();
        ASSERT_TRUE(expected.contains(name)) << name;
        EXPECT_EQ(pngSize(entry.path()), expected.at(name)) << name;
    }
    // The loop rejects a name that is not expected; this count catches a picture that was not
    // written.
    EXPECT_EQ(files, expected.size());
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

TEST(StartupProcess, AUiRequestGivesTheAgentsPagesAsPictures) {
    ChildAgent agent(false);
    ASSERT_TRUE(agent.process);
    ASSERT_TRUE(agent.waitForLine("permissions: "));
    auto support = agent.home / "Library/Application Support/Kestrova";
    fs::create_directories(support);
    {
        // Written under another name and renamed once the stream has closed at the end of the
        // block, so the agent cannot pick up a half-written request.
        std::ofstream request(support / "ui.request.part");
        request << "general vim";
    }
    fs::rename(support / "ui.request.part", support / "ui.request");
    // vim is the last page asked for, so once its line is there the one for general must be there
    // too, without a second wait.
    ASSERT_TRUE(agent.waitForLine("ui captured vim"));
    EXPECT_TRUE(agent.logged("ui captured general"));
    for (auto* page : {"ui-general.png", "ui-vim.png"}) {
        auto size = pngSize(support / page);
        ASSERT_TRUE(size) << page;
        EXPECT_GT(size->first, 0u);
    }
}
