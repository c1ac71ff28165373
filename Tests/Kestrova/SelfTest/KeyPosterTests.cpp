// Key posting as a listen-only tap at the HID level sees it: exact codes and flags, no marker,
// the pauses in virtual time, the layouts, the guard, and one job at a time.

#include "LogLines.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Platform/Events.hpp"
#include "Platform/Files.hpp"
#include "Platform/InputSources.hpp"
#include "Platform/RunLoop.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

using namespace Kestrova;
using Platform::EventType;
using Platform::milliseconds;
namespace Flag = Platform::EventFlags;

namespace {

// One key-down and key-up pair reduced to what both must share. Flags default to none, so {53} in
// a table is a key without modifiers.
struct Press {
    std::uint16_t keyCode;
    std::uint64_t flags = 0;
    bool operator==(const Press&) const = default;
};
// Lets googletest print a readable failure. The switch back to decimal matters because std::hex
// stays set on the stream.
std::ostream& operator<<(std::ostream& out, const Press& press) {
    return out << "(" << press.keyCode << ", 0x" << std::hex << press.flags << std::dec << ")";
}

// The fields are copied out because the tap's callback has the event by reference, just for the
// length of the call.
struct Seen {
    EventType type;
    std::uint16_t keyCode;
    std::uint64_t flags;
    std::int64_t userData;
};

struct PostingScenario {
    Platform::Sim::Simulation sim;
    // Shared with the tap's callback, which holds its own reference, so the list stays alive for
    // as long as the callback does.
    std::shared_ptr<std::vector<Seen>> seen = std::make_shared<std::vector<Seen>>();
    std::shared_ptr<Platform::EventTap> tap;

    explicit PostingScenario(const std::string& layout = "com.apple.keylayout.US") {
        // The order matters: the layout is selected, the simulation gets 10 ms to take notice, and
        // only then is the key table rebuilt from it.
        Platform::inputSources().select(layout);
        sim.runFor(milliseconds(10));
        Layout::rebuild();
        Platform::Files::remove(Log::url());
        // A local copy, because capturing the member by name would capture this instead of the
        // shared pointer.
        auto record = seen;
        tap = Platform::events().createTap(
            Platform::TapLocation::HID, Platform::TapPlacement::TailAppend, Platform::TapOptions::ListenOnly,
            Platform::eventMask(EventType::KeyDown) | Platform::eventMask(EventType::KeyUp),
            [record](EventType type, Platform::Event& event) -> std::optional<Platform::Event> {
                record->push_back({type, event.keyCode(), event.flags(),
                                   event.integerField(Platform::EventField::EventSourceUserData)});
                return event;
            });
        // The tap is served by the main run loop, so recorded events may lag behind the posting
        // until that loop has run.
        tap->addToRunLoop(Platform::RunLoop::main());
    }
    // Each press as a down and then an up with the same code and flags, and nothing marked.
    std::vector<Press> presses() {
        // Lets outstanding events reach the tap before the list is read.
        sim.settle();
        std::vector<Press> list;
        for (size_t i = 0; i < seen->size(); ++i) {
            auto& event = (*seen)[i];
            EXPECT_EQ(event.userData, 0);
            // Events at even positions must be downs and those at odd ones ups, so a key pressed
            // before the last was released fails here. An up can rely on list.back(), since
            // position 0 is even and has filled the list.
            if (i % 2 == 0) {
                EXPECT_EQ(event.type, EventType::KeyDown);
                list.push_back({event.keyCode, event.flags});
                continue;
            }
            EXPECT_EQ(event.type, EventType::KeyUp);
            EXPECT_EQ((Press{event.keyCode, event.flags}), list.back());
        }
        return list;
    }
};

struct TypeRow {
    const char* what;
    std::string text;
    std::vector<Press> presses;
    // Can differ from the number of presses: CR LF is one element with no press, and "a\nb" is
    // three elements with two.
    int elements; // each takes the pause, whether or not it had a key
    std::vector<std::string> logged = {};
};

const Press lessThan{43, Flag::shift}, greaterThan{47, Flag::shift};

// Each press costs 12 ms and each element the 35 ms delay. A single "<Esc>" takes 47 ms, and
// "a\nb" takes 24 + 105 = 129 ms.
void checkTyping(const std::string& layout, const std::vector<TypeRow>& rows) {
    constexpr std::uint32_t delay = 35000;
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new scenario for each row starts with no recorded events and no log. It comes before
        // the clock is read because its constructor runs virtual time itself.
        PostingScenario scenario(layout);
        auto start = Platform::Clock::now();
        EXPECT_TRUE(KeyPoster::type(row.text, delay));
        // Taken before presses(), whose settling could move the clock on.
        auto took = Platform::Clock::now() - start;
        EXPECT_EQ(scenario.presses(), row.presses);
        auto expected =
            milliseconds(12) * row.presses.size() + std::chrono::microseconds(delay) * row.elements;
        EXPECT_EQ(took, expected);
        EXPECT_EQ(logLines(), row.logged);
    }
}

} // namespace

TEST(KeyPoster, TypesKeyNotationOnTheUSLayout) {
    // The escape character stands in a literal of its own because a hex escape takes in all hex
    // digits that follow, and the c of "ciwX" is one. The rows also fix the limits of a name:
    // eight characters are looked up, while nine are typed as literal text, and "<esc>" shows that
    // case counts.
    checkTyping(
        "com.apple.keylayout.US",
        {
            {"an empty text", "", {}, 0},
            {"raw controls",
             "\x1b"
             "ciwX"
             "\x1b",
             {{53}, {8}, {34}, {13}, {7, Flag::shift}, {53}},
             6},
            {"the other raw controls", "\r\t\x7f", {{36}, {48}, {51}}, 3},
            {"a named key", "<Esc>", {{53}}, 1},
            {"the longest name", "<PageDown>", {{121}}, 1},
            {"names with modifiers",
             "<S-CR><C-Left><S-Up><Del>",
             {{36, Flag::shift}, {123, Flag::control}, {126, Flag::shift}, {117}},
             4},
            {"a name of nine characters is none",
             "<PageDownX>",
             {lessThan,
              {35, Flag::shift},
              {0},
              {5},
              {14},
              {2, Flag::shift},
              {31},
              {13},
              {45},
              {7, Flag::shift},
              greaterThan},
             11},
            {"empty brackets", "<>", {lessThan, greaterThan}, 2},
            {"an unknown name, typed literally", "<esc>", {lessThan, {14}, {1}, {8}, greaterThan}, 5},
            {"Control with a letter", "<C-w>", {{13, Flag::control}}, 1},
            {"Control drops the layout's Shift", "<C-A>", {{0, Flag::control}}, 1},
            {"a trailing bracket", "a<", {{0}, lessThan}, 2},
            {"a bracket too far from its end",
             "<abcdefghij>",
             {lessThan, {0}, {11}, {8}, {2}, {14}, {3}, {5}, {4}, {34}, {38}, greaterThan},
             12},
            {"CR LF is one character without a key",
             "\r\n",
             {},
             1,
             {"self-test: no key for U+000DU+000A in current layout"}},
            {"a line feed too", "a\nb", {{0}, {11}}, 3, {"self-test: no key for U+000A in current layout"}},
        });
}

// The same letters give other key codes when the layout changes: z is 16 and y is 6 on the German
// one. A Cyrillic letter is two bytes in UTF-8 but counts as one element, and letters without a
// key still take their pause.
TEST(KeyPoster, FollowsTheCurrentLayout) {
    checkTyping("com.apple.keylayout.German",
                {
                    {"Y and Z change places", "zy", {{16}, {6}}, 2},
                    {"Control with the layout's key", "<C-z>", {{16, Flag::control}}, 1},
                });
    checkTyping("com.apple.keylayout.Russian", {
                                                   {"Cyrillic letters", "фы", {{0}, {1}}, 2},
                                                   {"a Latin letter has no key",
                                                    "ab",
                                                    {},
                                                    2,
                                                    {"self-test: no key for a in current layout",
                                                     "self-test: no key for b in current layout"}},
                                               });
}

// Uses a bare simulation, as PostingScenario would rebuild the layout. The letter has no key, but
// Esc needs no layout and is posted, so the time is one press of 12 ms and two elements of 1 ms.
TEST(KeyPoster, BeforeTheLayoutIsKnownNothingHasAKey) {
    Platform::Sim::Simulation sim;
    Platform::Files::remove(Log::url());
    auto start = Platform::Clock::now();
    EXPECT_TRUE(KeyPoster::type("a<Esc>", 1000));
    EXPECT_EQ(Platform::Clock::now() - start, milliseconds(12) + std::chrono::microseconds(2000));
    EXPECT_EQ(logLines(), std::vector<std::string>{"self-test: no key for a in current layout"});
}

TEST(KeyPoster, PostSendsExactlyTheFlagsGiven) {
    PostingScenario scenario;
    scenario.sim.desktop.setHeldFlags(Flag::option); // what the keyboard holds does not count
    auto start = Platform::Clock::now();
    KeyPoster::post(49, Flag::command | Flag::shift);
    EXPECT_EQ(Platform::Clock::now() - start, milliseconds(12));
    // 0x120000 is Command, 0x100000, with Shift, 0x20000. The Option held on the keyboard is not
    // mixed in.
    EXPECT_EQ(scenario.presses(), (std::vector<Press>{{49, 0x120000}}));
}

TEST(KeyPoster, TheGuardStopsTheTypingBeforeAnElement) {
    PostingScenario scenario;
    int asked = 0;
    // The guard is asked once before each element. It agrees for a, b and Esc and refuses at c, so
    // d is not asked about and the count stays at 4.
    EXPECT_FALSE(KeyPoster::type("ab<Esc>cd", 1000, [&] { return ++asked <= 3; }));
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(scenario.presses(), (std::vector<Press>{{0}, {11}, {53}}));
    // A typing that was stopped does not keep the next one from running.
    EXPECT_TRUE(KeyPoster::type("a", 1000, [] { return true; }));
}

// The job belongs to whichever object holds it. Moving passes it on, and destroying the emptied
// source must not release it, so the third attempt still fails. It comes free when the block below
// destroys the object that really holds it.
TEST(KeyPoster, OneJobAtATime) {
    Platform::Sim::Simulation sim;
    auto first = KeyPoster::Job::tryAcquire();
    ASSERT_TRUE(first);
    EXPECT_FALSE(KeyPoster::Job::tryAcquire());
    auto moved = std::move(*first);
    first.reset(); // a moved-from job holds nothing
    EXPECT_FALSE(KeyPoster::Job::tryAcquire());
    { auto gone = std::move(moved); }
    auto again = KeyPoster::Job::tryAcquire();
    EXPECT_TRUE(again);
}

// The keys are the text between the brackets, with a modifier as part of the name, as in "S-CR".
// Lookup is case-sensitive, which is why "<esc>" is typed out letter by letter.
TEST(KeyPoster, TheNamedTable) {
    EXPECT_EQ(KeyPoster::named().size(), 20u);
    EXPECT_EQ(KeyPoster::named().at("S-CR"), (KeyPoster::NamedKey{36, Flag::shift}));
    EXPECT_EQ(KeyPoster::named().at("PageUp"), (KeyPoster::NamedKey{116, 0}));
    EXPECT_FALSE(KeyPoster::named().contains("esc"));
}
