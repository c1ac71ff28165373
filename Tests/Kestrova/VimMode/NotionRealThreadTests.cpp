// The block fields the focus monitor reads, on real threads: block moves write them on the key
// path while the monitor reads them on its own queue and on another thread. The program's real
// world keeps what it starts for the life of its process, so the scenario runs in a child process
// of its own, under a home folder of its own.

#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/Sim/Desktop.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;

namespace {

// Real threads on a loaded machine: the test waits for what it proves, bounded only against a hang.
template <class Condition> bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Exits 0 when every move landed and the controller still tracks the focused block.
[[noreturn]] void movesUnderTheMonitor() {
    // The child is a fresh run of this binary (the thread-safe death-test style), whose test main
    // made a home folder of its own; ending with _Exit skips its removal, so it goes here.
    const char* given = std::getenv("HOME");
    std::filesystem::path testMainHome = given ? given : "";
    auto home = std::filesystem::temp_directory_path() / ("kestrova-notion-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    int failed = 0;
    {
        // No scheduler: the desktop, its applications and the controller's queues run on real threads.
        Desktop desktop;
        desktop.install();
        desktop.setProcessInfo(
            Platform::ProcessInfo{{"Kestrova"}, {{"KESTROVA_NO_ANALYTICS", "1"}}, 1, "14.5"});
        Layout::rebuild();
        // Identifiers and texts long enough to live on the heap, where a torn read would show.
        auto page = Fixtures::notionPage(
            desktop, {"first block of the page", "second block of the page", "third block of the page"}, 0,
            0);
        auto controller = std::make_shared<VimController>();
        controller->handle(KeyInput(KeyCode::escape, 0, "\x1b", "\x1b"));
        std::atomic<bool> done = false;
        std::atomic<int> reads = 0;
        std::thread monitor([&] {
            while (!done) {
                controller->checkFocus();
                controller->isTrackedNotionBlock(desktop.focusedElement(page.pid));
                ++reads;
            }
        });
        // The moves run while the monitor reads: it has begun before the first.
        if (!eventually([&] { return reads > 0; })) failed = std::fprintf(stderr, "the monitor never read\n");
        int moved = 0;
        constexpr int rounds = 20;
        for (int round = 0; round < rounds && !failed; ++round) {
            bool down = round % 4 < 2;
            auto key = down ? KeyInput(KeyCode::j, 0, "j", "j") : KeyInput(KeyCode::k, 0, "k", "k");
            auto before = Fixtures::focusedBlock(desktop, page);
            // The tap holds a key while the last one's move still runs behind the barrier; keys
            // handed over directly must wait as well, or they meet the engine mid-adoption.
            if (!eventually([] { return !EditBarrier::active(); }))
                failed = std::fprintf(stderr, "the barrier never went idle\n");
            controller->handle(key);
            // A move whose time on the key ran out (a slow turn of the machine) ends after it.
            if (eventually([&] { return Fixtures::focusedBlock(desktop, page) != before; }))
                ++moved;
            else
                failed = std::fprintf(stderr, "moved %d of %d\n", moved, rounds);
        }
        done = true;
        monitor.join();
        if (!failed &&
            !eventually([&] { return controller->isTrackedNotionBlock(desktop.focusedElement(page.pid)); }))
            failed = std::fprintf(stderr, "the focused block is not the tracked one\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (!testMainHome.empty()) std::filesystem::remove_all(testMainHome, ignored);
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
}

} // namespace

TEST(NotionRealThreads, TheMonitorReadsTheBlockFieldsWhileBlockMovesRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(movesUnderTheMonitor(), testing::ExitedWithCode(0), "");
}
