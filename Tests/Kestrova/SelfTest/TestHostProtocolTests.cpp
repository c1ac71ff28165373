// One table of the host's line protocol, run on the three hosts there are: the one held in memory
// (this world's own streams), the one the simulated desktop serves, and the built program itself
// as a real child (`Kestrova --testhost`).

#include "Kestrova/SelfTest/TestHost.hpp"
#include "Kestrova/Support/Base64.hpp"
#include "KestrovaSim/ServedTestHost.hpp"
#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Process.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Kestrova;
using Platform::seconds;
using Strings = std::vector<std::string>;

namespace {

std::string b64(std::string_view text) {
    return Base64::encode(text);
}

// The status stays empty when the process was not seen to end. The defaulted comparison covers
// both members, so right output with a wrong or missing status still fails.
struct Transcript {
    std::string written;
    std::optional<int> status;
    bool operator==(const Transcript&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it in failure messages.
    // PrintToString shows line feeds as escapes, so a difference in line ends can be seen.
    friend void PrintTo(const Transcript& transcript, std::ostream* out) {
        *out << testing::PrintToString(transcript.written) << " status "
             << (transcript.status ? std::to_string(*transcript.status) : "none");
    }
};

std::string commandText(const Strings& commands, bool quitAtEnd) {
    std::string text;
    for (auto& command : commands)
        text += command + "\n";
    if (quitAtEnd) text += "QUIT\n";
    return text;
}

struct ProtocolRow {
    const char* what;
    Strings commands;
    Strings replies; // after "READY"
};

// Each row's input ends after its commands.
const std::vector<ProtocolRow>& protocolRows() {
    // A SET with bad Base64 is still answered OK and leaves an empty text, while a line that is no
    // command gets no answer at all. "aGl=" is refused because its unused bits are not zero.
    // 1180591620717411303424 is 2 to the power 70, whose low 64 bits are all zero: a number that
    // wrapped would put the caret at 0, but the expected place is the end of "abc", 3. Rows about
    // emptying set "ab" first, so that the change shows.
    static const std::vector<ProtocolRow> rows = {
        {"SET puts the caret in UTF-16 units", {"SET 3 " + b64("héllo"), "GET"}, {"OK", "3 " + b64("héllo")}},
        {"a location past the end is the end", {"SET 99 " + b64("abc"), "GET"}, {"OK", "3 " + b64("abc")}},
        {"no reply to what is no command",
         {"SET", "set 0 " + b64("abc"), "GET ", "", "QUIT ", "GET"},
         {"0 "}},
        {"clicks after a reset", {"RESETCLICKS", "CLICKS"}, {"OK", "0 "}},
        {"a short text does not scroll", {"SET 0 " + b64("one\ntwo"), "OFFSET"}, {"OK", "0"}},
        {"FOCUSVIEW answers", {"FOCUSVIEW"}, {"OK"}},
        {"line feeds travel intact",
         {"SET 0 " + b64("a\nb\n\n\tc"), "GET"},
         {"OK", "0 " + b64("a\nb\n\n\tc")}},
        {"an empty second part empties the text",
         {"SET 1 " + b64("ab"), "SET 0 ", "GET"},
         {"OK", "OK", "0 "}},
        {"no second part: empty text", {"SET 1 " + b64("ab"), "SET 5", "GET"}, {"OK", "OK", "0 "}},
        {"strict Base64",
         {"SET 0 aG k=", "GET", "SET 0 aG=k", "GET", "SET 0 aGk", "GET", "SET 0 aGl=", "GET",
          "SET 0 -_8=", "GET", "SET 0 /w==", "GET", "SET 0 aGk=", "GET"},
         {"OK", "0 ", "OK", "0 ", "OK", "0 ", "OK", "0 ", "OK", "0 ", "OK", "0 ", "OK", "0 aGk="}},
        {"locations",
         {"SET +1 " + b64("abc"), "GET", "SET -4 " + b64("abc"), "GET", "SET x " + b64("abc"), "GET",
          "SET 1180591620717411303424 " + b64("abc"), "GET", "SET 99999999999999999999 " + b64("abc"), "GET"},
         {"OK", "1 " + b64("abc"), "OK", "0 " + b64("abc"), "OK", "0 " + b64("abc"), "OK", "3 " + b64("abc"),
          "OK", "3 " + b64("abc")}},
        {"QUIT ends the host and writes nothing", {"SET 0 " + b64("x"), "QUIT", "GET"}, {"OK"}},
        {"the end of input ends the host", {"GET"}, {"0 "}},
    };
    return rows;
}

// The whole output is compared, so a reply too many, such as one to QUIT, fails just like a
// missing one.
std::string expectedText(const ProtocolRow& row) {
    std::string text = "READY\n";
    for (auto& reply : row.replies)
        text += reply + "\n";
    return text;
}

// Through a process handle: the served host and the real one.
Transcript throughProcess(const Platform::ProcessSpec& base, const ProtocolRow& row) {
    auto spec = base;
    spec.input = Platform::Stream::Pipe;
    spec.output = Platform::Stream::Pipe;
    auto host = Platform::Process::launch(spec);
    // No host writes this text, so a refused launch shows up as a readable mismatch in the
    // comparison.
    if (!host) return {"(not launched)", std::nullopt};
    host->writeInput(commandText(row.commands, false));
    // The end of input is what ends the host in rows without QUIT; with the pipe left open,
    // reading its output would last until the 20 s limit.
    host->closeInput();
    Transcript transcript;
    transcript.written = host->readOutput(seconds(20));
    transcript.status = host->waitFor(seconds(20));
    // A host that did not end is stopped here so that it does not outlive its row. The status
    // stays empty, so the comparison still fails.
    if (!transcript.status) host->stop(seconds(1));
    return transcript;
}

} // namespace

TEST(TestHostProtocol, InMemory) {
    for (auto& row : protocolRows()) {
        SCOPED_TRACE(row.what);
        Platform::Sim::Simulation sim;
        // Commands and end of input are both in place before the host runs, so it works through
        // the row and ends without further help.
        sim.desktop.feedStandardInput(commandText(row.commands, false));
        sim.desktop.endStandardInput();
        TestHost::run();
        // This host lives inside the test's own process, so its exit is a status recorded by the
        // simulated application, and the test waits for that to appear.
        ASSERT_TRUE(
            sim.runUntil([&] { return sim.desktop.application().exitStatus.has_value(); }, seconds(5)));
        EXPECT_EQ((Transcript{sim.desktop.standardOutput(), sim.desktop.application().exitStatus}),
                  (Transcript{expectedText(row), 0}));
    }
}

TEST(TestHostProtocol, ServedOnTheSimulatedDesktop) {
    for (auto& row : protocolRows()) {
        SCOPED_TRACE(row.what);
        Platform::Sim::Simulation sim;
        Sim::serveTestHost(sim.desktop);
        auto executable = *Platform::Bundle::main().executablePath;
        EXPECT_EQ(throughProcess({executable, {"--testhost"}}, row), (Transcript{expectedText(row), 0}));
        // Its application went with it.
        sim.runFor(seconds(0.1));
        // Any pid but our own would belong to a host application still listed after its process
        // ended.
        for (auto& running : Platform::workspace().runningApplications())
            EXPECT_EQ(running.pid, sim.ownPid);
    }
}

TEST(TestHostProtocol, TheBuiltProgram) {
    std::string executable = std::string(KESTROVA_APP_BUNDLE) + "/Contents/MacOS/Kestrova";
    for (auto& row : protocolRows()) {
        SCOPED_TRACE(row.what);
        // No simulation here: the child runs on real time, and the 20 s limits in throughProcess()
        // are real seconds.
        EXPECT_EQ(throughProcess({executable, {"--testhost"}}, row), (Transcript{expectedText(row), 0}));
    }
}

TEST(TestHostProtocol, SetArgumentsTakenApart) {
    struct Row {
        std::string arguments;
        TestHost::SetArguments parsed;
    };
    // Parsing alone does not limit a location to the text: "7 " stays 7 although the text is
    // empty, and a number too large becomes the largest long long. Holding it to the end of the
    // text is left to the host, as the protocol rows show. Negative locations become 0, and the
    // number has to be one as a whole, so "12x" gives 0 and not 12. A bad text part empties the
    // text but keeps the location.
    const Row rows[] = {
        {"3 " + b64("héllo"), {3, "héllo"}},
        {"", {0, ""}},
        {"7", {7, ""}},
        {"7 ", {7, ""}},
        {" " + b64("a"), {0, "a"}},
        {"+1 " + b64("a"), {1, "a"}},
        {"-4 " + b64("a"), {0, "a"}},
        {"x " + b64("a"), {0, "a"}},
        {"12x " + b64("a"), {0, "a"}},
        {"+ " + b64("a"), {0, "a"}},
        {"99999999999999999999 " + b64("a"), {std::numeric_limits<long long>::max(), "a"}},
        {"0 " + b64("a") + " ", {0, ""}},  // the text part is Base64 to its end
        {"0 " + b64("\xff\xfe"), {0, ""}}, // not UTF-8
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        EXPECT_EQ(TestHost::parseSet(row.arguments), row.parsed);
    }
}
