// The block fields the focus monitor reads, on real threads: block moves write them on the key
// path while the monitor reads them on its own queue and on another thread.

#include "Kestrova/KeyInput.hpp"
#include "Kestrova/Layout.hpp"
#include "Kestrova/VimController.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Desktop.hpp"
#include "Platform/Sim/Fixtures.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;

TEST(NotionRealThreads, TheMonitorReadsTheBlockFieldsWhileBlockMovesRun) {
    // No scheduler: the desktop, its applications and the controller's queues run on real threads.
    Desktop desktop;
    desktop.install();
    Layout::rebuild();
    // Identifiers long enough to live on the heap, where a torn read would show.
    std::vector<std::string> blocks{"first block of the page", "second block of the page", "third block of the page"};
    auto page = Fixtures::notionPage(desktop, blocks, 0, 0);
    auto controller = std::make_shared<VimController>();
    ASSERT_TRUE(controller->handle(KeyInput(KeyCode::escape, 0, "\x1b", "\x1b")));

    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::thread monitor([&] {
        while (!done) {
            controller->checkFocus();
            controller->isTrackedNotionBlock(desktop.focusedElement(page.pid));
            ++reads;
        }
    });
    int moved = 0;
    for (int round = 0; round < 20; ++round) {
        bool down = round % 4 < 2;
        auto key = down ? KeyInput(KeyCode::j, 0, "j", "j") : KeyInput(KeyCode::k, 0, "k", "k");
        auto before = Fixtures::focusedBlock(desktop, page);
        controller->handle(key);
        moved += Fixtures::focusedBlock(desktop, page) != before;
    }
    done = true;
    monitor.join();
    EXPECT_EQ(moved, 20);
    EXPECT_GT(reads.load(), 0);
    EXPECT_TRUE(controller->isTrackedNotionBlock(desktop.focusedElement(page.pid)));
    desktop.terminate(page.pid);
}
