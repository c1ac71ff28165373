/*
 * Runs the helpers for posted events, accessibility reads and the mode file against a simulated
 * desktop, where time moves through sim.runFor and sim.settle. The event tests start a Recorder on
 * its own thread, post through Synth, let the simulation settle and then read what was recorded.
 * The AX tests read and change elements of a small text editor fixture. The mode file and input
 * source helpers keep state between tests, so their tests reset it before they begin.
 */
#include "Kestrova/Indicator/ModeFile.hpp"
#include "Kestrova/Keys/InputSourceSwitcher.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "LogLines.hpp"
#include "Platform/Files.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Thread.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Kestrova;
using namespace Platform::Sim;
using Platform::Event;
using Platform::EventField;
using Platform::EventType;
using Platform::milliseconds;
using Platform::seconds;

namespace {

// Everything posted, as a listen-only tap at the HID level sees it.
struct Recorder {
    // Filled on the recorder's thread. The tests read it after sim.settle() has let the posted
    // events through.
    std::vector<Event> events;
    std::shared_ptr<Platform::EventTap> tap;
    void start() {
        // The tap is made, attached and enabled on this thread before run(), because run() keeps
        // the thread busy delivering events to it. The all-ones mask asks for every event type.
        Platform::startThread("recorder", [this] {
            tap = Platform::events().createTap(Platform::TapLocation::Session, Platform::TapPlacement::HeadInsert,
                                               Platform::TapOptions::ListenOnly, ~std::uint64_t(0),
                                               [this](EventType, Event& event) -> std::optional<Event> {
                                                   events.push_back(event);
                                                   // The event goes back unchanged; a listen-only tap
                                                   // observes and does not filter.
                                                   return event;
                                               });
            tap->addToRunLoop(Platform::RunLoop::current());
            tap->enable(true);
            Platform::RunLoop::current()->run();
        });
    }
};

// Makes one line per event from its type number and the fields that matter for that type, so a
// whole sequence compares as a list of strings. A key-down of key 0 without modifiers reads "10
// key=0 flags=0".
std::string describe(const Event& event) {
    std::string text = std::to_string(static_cast<int>(event.type()));
    if (event.type() == EventType::KeyDown || event.type() == EventType::KeyUp)
        text += " key=" + std::to_string(event.keyCode());
    // Moves and scrolls have no click count worth showing, and keys show their code instead, so
    // "n=" appears for the remaining types, here the mouse buttons.
    if (event.type() != EventType::MouseMoved && event.type() != EventType::ScrollWheel &&
        event.type() != EventType::KeyDown && event.type() != EventType::KeyUp)
        text += " n=" + std::to_string(event.integerField(EventField::MouseEventClickState));
    text += " flags=" + std::to_string(event.flags());
    // An event without the marker gets a suffix, so equality with the expected text proves the
    // marker too.
    if (!Synth::isMarked(event)) text += " UNMARKED";
    return text;
}

} // namespace

TEST(Synth, EveryPostedEventCarriesTheMarkerAndExactFlags) {
    Simulation sim;
    Recorder recorder;
    recorder.start();
    // Gives the recorder's thread time to install its tap; events posted earlier would be missed.
    sim.runFor(milliseconds(1));
    sim.keyboard.hold(ModifierKey::LeftShift);
    sim.settle();
    // Drops the events from pressing Shift, so the list starts with what Synth posts.
    recorder.events.clear();
    Synth::tap(0, 0); // no modifiers, though the user holds Shift
    // A count of 2 gives two down and up pairs, numbered n=1 and n=2, after one move to the point.
    // The flags, 0x100000 or 1048576, are on the button events but not on the move.
    Synth::click({300, 300}, Platform::MouseButton::Left, 2, 0x100000);
    Synth::click({310, 300}, Platform::MouseButton::Right, 1, 0);
    sim.settle();
    std::vector<std::string> seen;
    for (auto& event : recorder.events)
        seen.push_back(describe(event));
    EXPECT_EQ(seen, (std::vector<std::string>{"10 key=0 flags=0", "11 key=0 flags=0", "5 flags=0",
                                              "1 n=1 flags=1048576", "2 n=1 flags=1048576",
                                              "1 n=2 flags=1048576", "2 n=2 flags=1048576", "5 flags=0",
                                              "3 n=1 flags=0", "4 n=1 flags=0"}));
    // Index 2 is the move ahead of the double click, after the key's down and up.
    EXPECT_EQ(recorder.events[2].location(), (Platform::Point{300, 300}));
}

TEST(Synth, ScrollDeltasPerAxis) {
    Simulation sim;
    Recorder recorder;
    recorder.start();
    sim.runFor(milliseconds(1));
    Synth::scroll({400, 200}, 0, -120);
    Synth::scrollNoMove(30, 0);
    sim.settle();
    // One move and two wheel events: scroll() moves the pointer to its point first, scrollNoMove()
    // does not. An ASSERT, as the events are read by index below.
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].type(), EventType::MouseMoved);
    auto& down = recorder.events[1];
    // The second amount lands on axis 1 and the first on axis 2. The point fields keep the full
    // distance, while the line fields hold a single step in its direction: -1 for -120, and 1 for
    // 30.
    EXPECT_EQ(down.integerField(EventField::ScrollWheelEventDeltaAxis1), -1);
    EXPECT_EQ(down.doubleField(EventField::ScrollWheelEventFixedPtDeltaAxis1), -1);
    EXPECT_EQ(down.integerField(EventField::ScrollWheelEventPointDeltaAxis1), -120);
    EXPECT_EQ(down.integerField(EventField::ScrollWheelEventDeltaAxis2), 0);
    EXPECT_EQ(down.integerField(EventField::ScrollWheelEventPointDeltaAxis2), 0);
    auto& side = recorder.events[2];
    EXPECT_EQ(side.integerField(EventField::ScrollWheelEventDeltaAxis2), 1);
    EXPECT_EQ(side.integerField(EventField::ScrollWheelEventPointDeltaAxis2), 30);
    for (auto& event : recorder.events)
        EXPECT_TRUE(Synth::isMarked(event));
    EXPECT_EQ(Platform::events().pointerLocation(), (Platform::Point{400, 200})); // scrollNoMove left it
}

TEST(AX, TypedReadsGeometryAndSelection) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "hello");
    EXPECT_EQ(AX::string(app.textArea, "AXValue"), "hello");
    EXPECT_EQ(AX::string(app.textArea, "AXNoSuchThing"), std::nullopt);
    EXPECT_EQ(AX::string(app.textArea, "AXSize"), std::nullopt); // not a string
    EXPECT_EQ(AX::frame(app.textArea), (Platform::Rect{{220, 180}, {600, 400}}));
    EXPECT_FALSE(AX::children(app.window).empty());
    EXPECT_TRUE(AX::children(app.textArea).empty());
    // A value of another kind, or an empty one, reads as absent and not as zeros.
    EXPECT_EQ(AX::point(Platform::AXValue(Platform::Size{1, 2})), std::nullopt);
    EXPECT_EQ(AX::size(Platform::AXValue{}), std::nullopt);

    // A frame needs both position and size. This element has a position but an empty size, so
    // there is no frame at all, not one of zero size.
    ElementSpec group;
    group.role = "AXGroup";
    auto positionOnly = sim.desktop.add(app.window, group);
    sim.desktop.setAttribute(positionOnly, "AXPosition", Platform::Point{1, 2});
    sim.desktop.setAttribute(positionOnly, "AXSize", Platform::AXValue{});
    EXPECT_EQ(AX::frame(positionOnly), std::nullopt);

    EXPECT_EQ(AX::focusedElement(), app.textArea);
    // The caret stands after the five letters of "hello": location 5, length 0.
    EXPECT_EQ(AX::range(app.textArea, "AXSelectedTextRange"), (Platform::Range{5, 0}));
    EXPECT_TRUE(AX::setRange(app.textArea, 1, 2, std::nullopt));
    EXPECT_EQ(AX::range(app.textArea, "AXSelectedTextRange"), (Platform::Range{1, 2}));

    auto knobs = sim.desktop.knobs(app.pid);
    knobs.hung = true; // refuses every call
    sim.desktop.setKnobs(app.pid, knobs);
    EXPECT_FALSE(AX::setRange(app.textArea, 0, 0, std::nullopt));
}

TEST(AX, ToCocoaFlipsOnTheFirstScreen) {
    Simulation sim;
    sim.desktop.setScreens({{{{0, 0}, {1440, 900}}, {{0, 25}, {1440, 875}}, 0, "main"}});
    // The y axis is turned over against the height of the first screen, measured to the
    // rectangle's far edge: 900 - 50 - 10 = 840. The x position and the size stay. With no screen
    // the height counts as 0, which gives -60.
    EXPECT_EQ(AX::toCocoa({{100, 50}, {20, 10}}), (Platform::Rect{{100, 840}, {20, 10}}));
    sim.desktop.setScreens({});
    EXPECT_EQ(AX::toCocoa({{100, 50}, {20, 10}}), (Platform::Rect{{100, -60}, {20, 10}}));
}

TEST(AX, MarkerPathsComeFirstForTheSelectionOnly) {
    Simulation sim;
    auto app = Fixtures::textEdit(sim.desktop, "hello");
    // The installed function is asked first; when it returns nothing, as for app.field, the plain
    // attribute is read. It captures the local app by reference, so it has to be taken out again
    // before the test ends.
    AX::installMarkerPaths({[&](AX::Element element) -> std::optional<Platform::Range> {
                                if (element == app.textArea) return Platform::Range{3, 1};
                                return std::nullopt;
                            },
                            {}});
    EXPECT_EQ(AX::range(app.textArea, "AXSelectedTextRange"), (Platform::Range{3, 1}));
    EXPECT_EQ(AX::range(app.field, "AXSelectedTextRange"), (Platform::Range{0, 0}));
    AX::installMarkerPaths({});
    EXPECT_EQ(AX::range(app.textArea, "AXSelectedTextRange"), (Platform::Range{5, 0}));
}

TEST(ModeFile, ExactTextWrittenOncePerChange) {
    Simulation sim;
    InputSourceSwitcher::resetForTesting();
    ModeFile::resetForTesting();
    auto path = Platform::Files::join(SelfTest::supportDir(), "mode.json");
    // With no file to begin with, the text read below must come from this test's write.
    Platform::Files::remove(path);
    ModeFile::write("normal", "text");
    // The write happens after the call returns, so the clock has to move before the file is read.
    sim.runFor(milliseconds(1));
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"normal","context":"text"})");
    EXPECT_EQ(InputSourceSwitcher::lastModeForTesting(), "insert"); // the file alone switches nothing

    // Changing the file from outside makes a repeated write visible: it would replace this text.
    Platform::Files::writeAtomically(path, "changed by someone");
    ModeFile::write("normal", "text"); // unchanged: not written again
    sim.runFor(milliseconds(1));
    EXPECT_EQ(Platform::Files::read(path), "changed by someone");

    // A new context with the same mode is enough of a change for a write.
    ModeFile::write("normal", "nontext");
    sim.runFor(milliseconds(1));
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"normal","context":"nontext"})");
    ModeFile::write("insert", "text-keyboard");
    sim.runFor(milliseconds(1));
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"insert","context":"text-keyboard"})");
    auto files = Platform::Files::list(SelfTest::supportDir());
    // A single name beginning with "mode" shows that the atomic writes left no temporary file
    // beside it.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto& name) { return name.starts_with("mode"); }), 1);
    InputSourceSwitcher::resetForTesting();
}

TEST(ModeFile, AFailedWriteKeepsTheOldFileAndIsSaidOnceAMinute) {
    Simulation sim;
    InputSourceSwitcher::resetForTesting();
    ModeFile::resetForTesting();
    Prefs::shared(); // which makes the log the platform's reporter, as at launch
    auto path = Platform::Files::join(SelfTest::supportDir(), "mode.json");
    Platform::Files::remove(Log::url());
    // Written while the folder still accepts files, so there is an old file for the failures to
    // leave alone.
    ModeFile::write("normal", "text");
    sim.runFor(milliseconds(1));
    sim.desktop.setFileFailures(Platform::Sim::FileFailures::unwritable({SelfTest::supportDir()}));
    const std::string said = "could not write " + path + ": Permission denied";
    auto saidTimes = [&] {
        auto lines = logLines();
        return std::count(lines.begin(), lines.end(), said);
    };
    // Neighbouring modes differ because an unchanged pair is not written and so could not fail.
    // Three failures within three seconds give one line in the log.
    for (auto* mode : {"insert", "visual", "insert"}) {
        ModeFile::write(mode, "text");
        sim.runFor(seconds(1));
    }
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"normal","context":"text"})");
    EXPECT_EQ(saidTimes(), 1);
    // Goes past the minute since the first message, so the next failure is logged again.
    sim.runFor(seconds(60));
    ModeFile::write("normal", "nontext");
    sim.runFor(milliseconds(1));
    EXPECT_EQ(saidTimes(), 2);
    sim.desktop.setFileFailures({});
    // Once the folder accepts files again, the next change is written as usual.
    ModeFile::write("visual", "nontext");
    sim.runFor(milliseconds(1));
    EXPECT_EQ(Platform::Files::read(path), R"({"mode":"visual","context":"nontext"})");
    InputSourceSwitcher::resetForTesting();
}
