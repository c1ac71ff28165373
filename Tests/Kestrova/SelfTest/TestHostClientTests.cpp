// The client's side of the protocol against programs a test serves in place of the host: how
// lines are read, how replies are taken apart, and when a start fails.

#include "Kestrova/SelfTest/TestHostClient.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Sim/Simulation.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace Kestrova;
using Platform::milliseconds;
using Platform::seconds;
using Contents = TestHostClient::Contents;

namespace {

// A program served for our executable with "--testhost": it runs `body` with its streams.
using Body = std::function<void(const Platform::Sim::ServedLaunch&)>;
// Matches only our own executable with "--testhost" as its single argument. The main bundle is
// read when a launch is matched, not when the program is registered, so a launch that gets this
// far needs an executable path.
void serve(Platform::Sim::Simulation& sim, Body body) {
    sim.desktop.serveProgram(
        [](const Platform::ProcessSpec& spec) {
            return spec.path == *Platform::Bundle::main().executablePath && spec.arguments.size() == 1 &&
                   spec.arguments[0] == "--testhost";
        },
        std::move(body));
}

// Measured on Platform::Clock, so a wait of ten seconds is ten seconds of the simulation and not
// of the test run.
double secondsSince(Platform::Clock::time_point start) {
    return std::chrono::duration<double>(Platform::Clock::now() - start).count();
}

} // namespace

TEST(TestHostClientGet, RepliesTakenApart) {
    struct Row {
        std::optional<std::string> reply;
        Contents contents;
    };
    // A reply is a number, a space and Base64 ("aGk=" is "hi"). Without a number or without the
    // space nothing is kept, so "5" gives -1 while "0 " is a valid empty text at 0. A good number
    // survives bad Base64, as in "5 %%". "-1 aGk=" is read as it stands, so -1 on its own does not
    // prove that a reply failed.
    const Row rows[] = {
        {"5", {"", -1}},
        {"x aGk=", {"", -1}},
        {"5 %%", {"", 5}},
        {std::nullopt, {"", -1}},
        {"7 aGk=", {"hi", 7}},
        {"0 ", {"", 0}},
        {" aGk=", {"", -1}},
        {"-1 aGk=", {"hi", -1}},
        {"99999999999999999999 aGk=", {"", -1}}, // out of range is no number
        {"3 aGk= ", {"", 3}},
        {"3 /w==", {"", 3}}, // not UTF-8
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.reply.value_or("(none)"));
        EXPECT_EQ(TestHostClient::decode(row.reply), row.contents);
    }
}

TEST(TestHostClientReadLine, LinesAsTheyCome) {
    Platform::Sim::Simulation sim;
    serve(sim, [](const Platform::Sim::ServedLaunch& launch) {
        auto& out = *launch.streams;
        out.write("REA");
        Platform::sleepFor(milliseconds(50));
        // Several lines in one write: the client has to keep what follows the first line feed for
        // later calls.
        out.write("DY\nA\nB\n\xff\xfe\nafter\n");
        // Longer than the client's 10 s deadline, so "late" has not been written when the last
        // readLine() gives up.
        Platform::sleepFor(seconds(30));
        out.write("late\n");
        launch.streams->read(); // until its input ends
        launch.exit(0);
    });
    auto client = TestHostClient::start();
    ASSERT_TRUE(client); // "READY" came in two writes
    EXPECT_EQ(client->readLine(), "A");
    EXPECT_EQ(client->readLine(), "B");
    EXPECT_EQ(client->readLine(), std::nullopt); // not UTF-8
    // A line that cannot be read is used up, and the one after it is still delivered. An empty
    // result from readLine() therefore does not by itself mean that the host has gone.
    EXPECT_EQ(client->readLine(), "after");
    auto start = Platform::Clock::now();
    EXPECT_EQ(client->readLine(), std::nullopt);
    EXPECT_NEAR(secondsSince(start), 10, 0.05); // silence: the deadline
    // Running out of time leaves the host alive; only the one read is given up.
    EXPECT_TRUE(client->running());
}

TEST(TestHostClientReadLine, AnEndedHostAtTheNextLook) {
    Platform::Sim::Simulation sim;
    serve(sim, [](const Platform::Sim::ServedLaunch& launch) {
        launch.streams->write("READY\nlast\n");
        Platform::sleepFor(seconds(1));
        launch.exit(3);
    });
    auto client = TestHostClient::start();
    ASSERT_TRUE(client);
    auto start = Platform::Clock::now();
    EXPECT_EQ(client->readLine(), "last"); // written before it ended
    EXPECT_EQ(client->readLine(), std::nullopt);
    // The program exits 1 s after its last write, and the client has to notice within about 50 ms
    // of that instead of sitting out its 10 s deadline.
    EXPECT_LT(secondsSince(start), 1.05);
    EXPECT_FALSE(client->running());
    client->send("GET"); // nothing is written to an ended host
}

TEST(TestHostClientStart, FailsWithoutAHost) {
    enum class Host { None, WrongFirstLine, Silent, EndsAtOnce };
    struct Row {
        const char* what;
        Host host;
        double failsAfter;
    };
    // The times are in seconds, with 0.05 allowed either way. "READY " with a trailing space
    // counts as a wrong first line, so the match is exact and fails at once. Only silence costs
    // the full 10 s.
    const Row rows[] = {
        {"no program serves our executable: the launch is refused", Host::None, 0},
        {"a first line other than READY", Host::WrongFirstLine, 0},
        {"a program that ends without a word", Host::EndsAtOnce, 0.03},
        {"a silent hung host", Host::Silent, 10},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        Platform::Sim::Simulation sim;
        // The served program puts its "has it ended" function here when it is launched. Shared
        // ownership lets the test ask after start() has given up.
        auto ended = std::make_shared<std::function<bool()>>();
        if (row.host != Host::None)
            serve(sim, [&row, ended](const Platform::Sim::ServedLaunch& launch) {
                *ended = launch.ended;
                if (row.host == Host::WrongFirstLine) launch.streams->write("READY \n");
                if (row.host == Host::EndsAtOnce) launch.exit(0);
                if (row.host != Host::EndsAtOnce) Platform::sleepFor(seconds(3600)); // reads nothing
            });
        auto start = Platform::Clock::now();
        EXPECT_FALSE(TestHostClient::start());
        EXPECT_NEAR(secondsSince(start), row.failsAfter, 0.05);
        if (row.host != Host::None) {
            // An empty function would mean that the program was never launched, and calling it
            // would throw.
            ASSERT_TRUE(*ended);
            EXPECT_TRUE((*ended)()); // ended and reaped, not left running
        }
    }
}

TEST(TestHostClientStart, NoExecutablePath) {
    Platform::Sim::Simulation sim;
    auto bundle = Platform::Bundle::main();
    bundle.executablePath.reset();
    sim.desktop.setBundle(bundle);
    // This program would say READY, so the failure can only come from the missing path.
    serve(sim, [](const Platform::Sim::ServedLaunch& launch) { launch.streams->write("READY\n"); });
    EXPECT_FALSE(TestHostClient::start());
}
