// The served host on the simulated desktop with the product's tap running: a second application
// of ours that hardware keys, accessibility, Click mode and wheels reach as on a real machine.

#include "ShellWiring.hpp"

#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/SelfTest/TestHostClient.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/Base64.hpp"
#include "KestrovaSim/ServedTestHost.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace Kestrova;
using Platform::milliseconds;
using Platform::seconds;
using Platform::Sim::ModifierKey;
using Contents = TestHostClient::Contents;

namespace {

// Members are destroyed in reverse order, so the client goes before the simulation whose desktop
// serves its host. The simulation comes first because the other members and SetUp work on its
// desktop.
struct ServedHostScenario : testing::Test {
    Platform::Sim::Simulation sim;
    ShellWiring wiring;
    Platform::Sim::Fixtures::TextEdit other;
    std::unique_ptr<TestHostClient> host;

    // The host has to be served before a client can start it, and the other application is brought
    // to the front first so that the tests can see focus move. The ASSERT at the end keeps a test
    // body from running with a null client.
    void SetUp() override {
        Sim::serveTestHost(sim.desktop);
        other = Platform::Sim::Fixtures::textEdit(sim.desktop, "other's text");
        sim.desktop.activate(other.pid);
        Layout::rebuild();
        Engine::shared().start();
        sim.runFor(milliseconds(10));
        onWorker([&] { host = TestHostClient::start(); });
        ASSERT_TRUE(host);
    }
    void TearDown() override {
        // The client is null when SetUp failed or when a test has already reset it; then there is
        // nothing left to end.
        if (host) onWorker([&] { host->end(); });
    }
    // The client is a worker's, as the self-test's is; the main loop runs meanwhile.
    void onWorker(std::function<void()> work) {
        // The flag is owned by both this frame and the thread. If the wait below times out and
        // this method returns, the thread can still set it without touching a dead stack frame.
        auto done = std::make_shared<std::atomic<bool>>(false);
        Platform::startThread("worker", [work, done] {
            work();
            *done = true;
        });
        // The main loop is run here instead of blocking on the thread, so the host can answer
        // while the worker waits for it. A timeout is a fatal failure, but it returns only from
        // this helper; the calling test goes on.
        ASSERT_TRUE(sim.runUntil([&] { return done->load(); }, seconds(60)));
    }
    Contents get() {
        Contents contents;
        // The worker fills a plain local. Reading it afterwards is sound because the atomic flag
        // is set after the write and seen before onWorker returns.
        onWorker([&] { contents = host->get(); });
        return contents;
    }
    void set(const std::string& text, long long location) {
        onWorker([&] { host->set(text, location); });
    }
    std::optional<std::string> command(const std::string& line) {
        std::optional<std::string> reply;
        // Sending and reading share one worker, so the line read back belongs to the command just
        // sent. An empty optional means that no line came.
        onWorker([&] {
            host->send(line);
            reply = host->readLine();
        });
        return reply;
    }
    // The element is looked up again on each call. The index counts among elements of the same
    // role: button 0 is the close button and button 2 is Beta.
    Platform::Element element(const std::string& role, int index = 0) {
        return sim.desktop.findByRole(host->pid(), role, index);
    }
};

} // namespace

TEST_F(ServedHostScenario, ASecondApplicationOfOursWithTheHostWindow) {
    EXPECT_NE(host->pid(), sim.ownPid);
    std::optional<Platform::RunningApplication> served;
    for (auto& running : Platform::workspace().runningApplications())
        if (running.pid == host->pid()) served = running;
    ASSERT_TRUE(served);
    EXPECT_EQ(served->bundleIdentifier, Platform::Bundle::main().bundleIdentifier);
    EXPECT_EQ(served->activationPolicy, Platform::ActivationPolicy::Regular);
    auto window = element("AXWindow");
    auto& ax = Platform::accessibility();
    Platform::AXValue title;
    ax.copyAttribute(window, "AXTitle", title);
    // A missing title becomes an empty string, so the comparison fails in the ordinary way instead
    // of dereferencing null.
    EXPECT_EQ(title.get<std::string>() ? *title.get<std::string>() : "", "Kestrova self-test host");
    Platform::AXValue size;
    ax.copyAttribute(element("AXScrollArea"), "AXSize", size);
    ASSERT_TRUE(size.get<Platform::Size>());
    EXPECT_EQ(size.get<Platform::Size>()->width, 520);
    // 224 points, the visible height that the scrolling test subtracts from the height of its
    // text.
    EXPECT_EQ(size.get<Platform::Size>()->height, 260 - 36);
    std::vector<std::string> buttons;
    for (int i = 0; i < 4; ++i) {
        Platform::AXValue name;
        ax.copyAttribute(element("AXButton", i), "AXTitle", name);
        buttons.push_back(name.get<std::string>() ? *name.get<std::string>() : "");
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"", "Alpha", "Beta", "Gamma"})); // the close button first
    EXPECT_TRUE(sim.desktop.verticalScrollBar(element("AXScrollArea")).id != 0);
    EXPECT_TRUE(element("AXTextArea").id != 0);
}

TEST_F(ServedHostScenario, SetBringsItForwardAndHardwareKeysLandInItsText) {
    // With the other application in front, set itself has to bring the host forward for the next
    // two checks to hold.
    sim.desktop.activate(other.pid);
    sim.runFor(milliseconds(10));
    set("héllo", 3);
    EXPECT_EQ(sim.desktop.frontmostPid(), host->pid());
    EXPECT_EQ(sim.desktop.focusedElement(host->pid()), element("AXTextArea"));
    // Location 3 counts characters, not UTF-8 bytes: after "hél" the X gives "hélXlo" and the
    // caret moves to 4. Counted in bytes, 3 would fall right after the two-byte é and give
    // "héXllo".
    ASSERT_TRUE(sim.keyboard.type("X"));
    sim.settle();
    EXPECT_EQ(get(), (Contents{"hélXlo", 4}));
    EXPECT_EQ(Platform::toUtf8(sim.desktop.text(other.textArea)->value), "other's text");
}

TEST_F(ServedHostScenario, AccessibilityWritesShowInGet) {
    set("abc", 0);
    auto& ax = Platform::accessibility();
    auto text = element("AXTextArea");
    EXPECT_EQ(ax.setAttribute(text, "AXValue", Platform::AXValue(std::string("one\ntwo"))),
              Platform::AXError::Success);
    // The value is written first because this range would lie outside "abc". In "one\ntwo" offset
    // 5 is the w, so the range covers "wo"; get reports only where the selection starts, hence 5.
    EXPECT_EQ(ax.setAttribute(text, "AXSelectedTextRange", Platform::AXValue(Platform::Range{5, 2})),
              Platform::AXError::Success);
    EXPECT_EQ(get(), (Contents{"one\ntwo", 5}));
}

TEST_F(ServedHostScenario, UndoAfterSetChangesNothing) {
    set("abc", 3);
    ASSERT_TRUE(sim.keyboard.type("d")); // a step the view could undo
    sim.settle();
    set("second", 2);
    // Had the typed "d" stayed in the undo history, Command-Z would now act on text that set has
    // since replaced.
    sim.keyboard.chord({ModifierKey::LeftCommand}, Platform::KeyCode::z);
    sim.settle();
    EXPECT_EQ(get(), (Contents{"second", 2}));
}

TEST_F(ServedHostScenario, PressingBetaIsCounted) {
    EXPECT_EQ(command("RESETCLICKS"), "OK");
    // Alpha is at index 1 and Beta at 2, since the close button takes index 0.
    EXPECT_EQ(Platform::accessibility().performAction(element("AXButton", 2), "AXPress"),
              Platform::AXError::Success);
    sim.runFor(milliseconds(10));
    EXPECT_EQ(command("CLICKS"), "1 Beta");
}

TEST_F(ServedHostScenario, WheelsAndTheBarMoveTheOffset) {
    std::string lines;
    // The newline goes between lines and not after the last, so the text has exactly 200 lines; a
    // trailing one would add an empty line and shift the bottom offset.
    for (int n = 1; n <= 200; ++n)
        lines += (n > 1 ? "\n" : "") + ("line " + std::to_string(n));
    set(lines, 0);
    EXPECT_EQ(command("OFFSET"), "0");
    auto area = element("AXScrollArea");
    Platform::AXValue position;
    Platform::accessibility().copyAttribute(area, "AXPosition", position);
    auto at = *position.get<Platform::Point>();
    // The pointer and the event get the same spot, 100 points inside the scroll area, so the wheel
    // is aimed at the host's text.
    sim.desktop.movePointer({at.x + 100, at.y + 100});
    auto wheel = Platform::Event::scrollWheel(Platform::ScrollUnit::Pixel, -40, 0);
    wheel.setLocation({at.x + 100, at.y + 100});
    Platform::events().post(Platform::TapLocation::HID, wheel);
    sim.settle();
    // The wheel's sign is the reverse of the offset's: a delta of -40 pixels moves the text on by
    // 40.
    EXPECT_EQ(command("OFFSET"), "40");
    auto bar = sim.desktop.verticalScrollBar(area);
    EXPECT_EQ(Platform::accessibility().setAttribute(bar, "AXValue", Platform::AXValue(1.0)),
              Platform::AXError::Success);
    // 200 lines of 16 points make 3200; less the visible 224, the furthest offset is 2976.
    EXPECT_EQ(command("OFFSET"), std::to_string(200 * 16 - 224)); // the bottom
    // The caret brought back into view takes the text, and the offset, to the top.
    sim.keyboard.chord({ModifierKey::LeftCommand}, Platform::KeyCode::up);
    sim.settle();
    EXPECT_EQ(command("OFFSET"), "0");
}

TEST_F(ServedHostScenario, ClosingTheWindowEndsTheHostWithZero) {
    auto pid = host->pid();
    auto close = element("AXButton", 0);
    EXPECT_EQ(Platform::accessibility().performAction(close, "AXPress"), Platform::AXError::Success);
    sim.runFor(milliseconds(100));
    EXPECT_FALSE(host->running());
    std::optional<std::string> line;
    // With the host gone, a read must come back empty instead of waiting for a line.
    onWorker([&] { line = host->readLine(); });
    EXPECT_EQ(line, std::nullopt);
    // Having no frontmost application at all is accepted too; it just must not be the closed host.
    EXPECT_FALSE(Platform::workspace().frontmostApplication() &&
                 Platform::workspace().frontmostApplication()->pid == pid);
    for (auto& running : Platform::workspace().runningApplications())
        EXPECT_NE(running.pid, pid);
    // The host has already ended; with the client dropped, TearDown skips its call to end.
    host.reset();
}

TEST_F(ServedHostScenario, KilledWhileClickModeReadsIt) {
    set("text", 0);
    sim.keyboard.chord({ModifierKey::LeftCommand, ModifierKey::LeftShift}, Platform::KeyCode::space);
    sim.runFor(milliseconds(5)); // Click mode is walking the host's window
    onWorker([&] { host->end(); });
    // Long enough for the interrupted walk to meet elements whose process is gone. The test then
    // asks that the loop still runs and that Click mode can be left normally.
    sim.runFor(seconds(2));
    EXPECT_FALSE(host->running());
    Engine::shared().click().deactivate();
    sim.runFor(milliseconds(100));
    host.reset();
}

// This stands outside the fixture because it needs a desktop on which no host has been served yet.
TEST(ServedHostLaunch, OurExecutableUnservedIsRefused) {
    Platform::Sim::Simulation sim;
    Platform::ProcessSpec spec(*Platform::Bundle::main().executablePath, {"--testhost"});
    std::string error;
    EXPECT_FALSE(Platform::Process::launch(spec, &error));
    EXPECT_NE(error.find("not served"), std::string::npos);
    spec.arguments = {"--testhost", "x"};
    Sim::serveTestHost(sim.desktop);
    EXPECT_FALSE(Platform::Process::launch(spec)); // served only with exactly "--testhost"
    // The right argument is accepted once the host is served. The client lives only for this
    // statement.
    EXPECT_FALSE(TestHostClient::start() == nullptr);
}
