/*
 * Drives the running program from outside: it types real key events into a separate host process
 * and compares the text and caret the host reports. `runAsync` takes both the run flag and the
 * right to post keys, then works through `run` on a background queue, since the typing and the
 * waits block for many seconds. `run` checks the permissions and the agent, starts the host, plays
 * the scenarios and, if the host is still there, the click and scroll checks. Each way out of
 * `run` builds a report.
 */
#include "Kestrova/SelfTest/SelfTest.hpp"

#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/SelfTest/TestHostClient.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Workspace.hpp"

#include <charconv>

namespace Kestrova {

using Platform::seconds;

namespace {

constexpr std::uint32_t kKeyPause = 35000; // µs after each typed element
constexpr std::uint64_t kCommandShift = 0x120000;
// The default shortcuts, whatever the user configured: Space and J with Command and Shift.
constexpr std::uint16_t kClickShortcutKey = Platform::KeyCode::space,
                        kScrollShortcutKey = Platform::KeyCode::j;

struct PluggedAgent {
    Platform::Lock lock;
    std::shared_ptr<SelfTestAgent> agent;
};

// Returns its own shared pointer, taken under the lock, so a run keeps its agent alive even if
// another is plugged in meanwhile.
std::shared_ptr<SelfTestAgent> agent() {
    auto& plugged = Platform::shared<PluggedAgent>();
    std::lock_guard held(plugged.lock);
    return plugged.agent;
}

// Keys go to the host only while it is in front; the scenarios' also only while its text has the
// focus. Anything else would edit whichever document came forward.
bool hostInFront(int pid) {
    auto front = Platform::workspace().frontmostApplication();
    return front && front->pid == pid;
}
// The focused element's owner is checked as well as the front application, and its role must be a
// text area, so keys stop when the focus moves to another control of the host.
bool hostTextFocused(int pid) {
    if (!hostInFront(pid)) return false;
    auto focused = AX::focusedElement();
    if (!focused) return false;
    int owner = 0;
    Platform::accessibility().pid(*focused, owner);
    return owner == pid && AX::string(*focused, "AXRole") == "AXTextArea";
}

// A whole decimal reply, else -1.
long long offsetOf(const std::optional<std::string>& reply) {
    if (!reply || reply->empty()) return -1;
    long long value = 0;
    auto [end, error] = std::from_chars(reply->data(), reply->data() + reply->size(), value);
    // The number must fill the whole reply: "120" gives 120, while "120 ", "+120" and a value too
    // large for long long give -1.
    if (error != std::errc() || end != reply->data() + reply->size()) return -1;
    return value;
}

// Each command is paired with one line of reply. Callers that ignore the reply still have to read
// it, or a later OFFSET would be answered with an earlier command's line.
std::optional<std::string> ask(TestHostClient& client, const std::string& command) {
    client.send(command);
    return client.readLine();
}

} // namespace

const std::string& SelfTest::supportDir() {
    return SupportFolder::path();
}

SelfTest& SelfTest::shared() {
    return Platform::shared<SelfTest>();
}

// An empty pointer is accepted; a run then waits its second and reports that the tap is not
// running.
void SelfTest::plugIn(std::shared_ptr<SelfTestAgent> agent) {
    auto& plugged = Platform::shared<PluggedAgent>();
    std::lock_guard held(plugged.lock);
    plugged.agent = std::move(agent);
}

const std::vector<SelfTest::Scenario>& SelfTest::scenarios() {
    // Each row holds the name, the starting text and caret, the keys, then the text and caret
    // expected. Esc is often a literal of its own because a hex escape takes in every hex digit
    // after it: "\x1bdw" would read the d as part of the number. Carets count from 0, and leaving
    // insert mode steps back one: "hello there" has 11 characters and ends at 10. In "$ x" the
    // caret goes to c at 2, and deleting it leaves the caret on b at 1.
    static const std::vector<Scenario> table = {
        {"insert typing passes through", "", 0, "hello", "hello", 5},
        {"Esc then dw", "hello world", 0,
         "\x1b"
         "dw",
         "world", 0},
        {"ciw + insert + Esc", "hello world", 7,
         "\x1b"
         "ciwthere\x1b",
         "hello there", 10},
        {"j dd", "one\ntwo\nthree", 0,
         "\x1b"
         "jdd",
         "one\nthree", 4},
        {"$ x", "abc", 0, "\x1b$x", "ab", 1},
        {"w D", "foo bar", 0, "\x1bwD", "foo ", 3},
        {"yiw w P", "foo bar", 0, "\x1byiwwP", "foo foobar", 6},
        {"x then u", "a b c", 0, "\x1bxu", "a b c", 0},
        {"dw dot repeat", "foo bar baz", 0,
         "\x1b"
         "dw.",
         "baz", 0},
        {"visual d", "hello", 0, "\x1bvlld", "lo", 0},
        {"A append", "hello", 0,
         "\x1b"
         "Aabc\x1b",
         "helloabc", 7},
        {"i insert", "hello", 0, "\x1bix\x1b", "xhello", 0},
        {"o open line", "a\nb", 0, "\x1bonew\x1b", "a\nnew\nb", 4},
        {"3x", "abcdef", 0,
         "\x1b"
         "3x",
         "def", 0},
        {"cw", "foo bar", 0,
         "\x1b"
         "cwxx\x1b",
         "xx bar", 1},
        {"J", "a\nb", 0, "\x1bJ", "a b", 1},
        {"~", "abc", 0, "\x1b~", "Abc", 1},
        {">>", "x", 0, "\x1b>>", "    x", 4},
        {"yy j p", "a\nb", 0, "\x1byyjp", "a\nb\na", 4},
        {"V j d", "a\nb\nc", 0, "\x1bVjd", "c", 0},
        {"/ search + x", "foo bar foo", 0, "\x1b/foo\rx", "foo bar oo", 8},
        {"di( ", "f(a, b) x", 3,
         "\x1b"
         "di(",
         "f() x", 2},
        {"unicode ciw", "héllo wörld", 7,
         "\x1b"
         "ciwX\x1b",
         "héllo X", 6},
    };
    return table;
}

bool SelfTest::runAsync(std::function<void(const std::string& report)> completion) {
    // Set before the job is asked for, so two calls at once cannot both go on. When the job is
    // refused the flag has to be cleared again, or no later run could start. On either refusal the
    // completion is not called.
    if (running.exchange(true)) return false;
    auto job = KeyPoster::Job::tryAcquire();
    if (!job) {
        running = false;
        Log::write("self-test not started: another job is posting keys");
        return false;
    }
    auto self = Platform::sharedPointer<SelfTest>();
    // A Job can only be moved; behind a shared pointer it can sit in a closure that may be copied.
    auto held = std::make_shared<KeyPoster::Job>(std::move(*job));
    Platform::Queue::global()->async([self, held, completion = std::move(completion)]() mutable {
        auto report = self->run();
        // Written before the completion is queued, so the completion can count on the write having
        // been attempted.
        Platform::Files::writeAtomically(Platform::Files::join(supportDir(), "selftest.log"), report);
        Log::write("self-test finished");
        // The job goes before the run flag: in the other order a caller could see no run in
        // progress and still be refused the keys. Both are free before the completion is queued,
        // so it may ask for another run.
        held.reset(); // another job may post keys from now on
        self->running = false;
        Platform::Queue::main()->async([completion = std::move(completion), report = std::move(report)] {
            if (completion) completion(report);
        });
    });
    return true;
}

std::string SelfTest::run() {
    SelfTestReport::Results results;
    results.at = Platform::WallClock::now();
    results.scenarioCount = scenarios().size();
    // The agent is fetched once and used throughout. The permission and tap states are gathered
    // before the first exit, so that an early report has them too; `tapRunning` keeps the state
    // found here, even if the tap is started below.
    auto engine = agent();
    results.trusted = Permissions::trusted();
    results.inputMonitoring = Permissions::listenPreflight();
    results.tapRunning = engine && engine->running();
    if (!results.trusted) {
        results.stop = SelfTestReport::EarlyStop::notTrusted;
        return SelfTestReport::build(results);
    }
    if (!engine || !engine->running()) {
        // One attempt to start, then one second for the tap to come up; there is no second try.
        if (engine) engine->start();
        Platform::sleepFor(seconds(1));
        if (!engine || !engine->running()) {
            results.stop = SelfTestReport::EarlyStop::tapNotRunning;
            return SelfTestReport::build(results);
        }
    }
    std::shared_ptr<TestHostClient> client = TestHostClient::start();
    if (!client) {
        results.stop = SelfTestReport::EarlyStop::hostNotStarted;
        return SelfTestReport::build(results);
    }
    host = client;
    Platform::sleepFor(seconds(1));
    int pid = client->pid();
    auto textGuard = [pid] { return hostTextFocused(pid); };
    for (auto& scenario : scenarios()) {
        // Asked before each scenario, so a closed host ends the list at once. `scenarioCount`
        // still holds the full number, and the results gathered so far are kept.
        if (!client->running()) {
            results.closedDuringScenarios = true;
            break;
        }
        client->set(scenario.text, scenario.start);
        // Every scenario but the first opens with Esc, and the first types plain text straight
        // away, so each counts on the same starting mode whatever the one before left behind.
        engine->resetVim();
        Platform::sleepFor(seconds(0.3));
        // Stopped typing does not end the run: the text is still fetched, and the result is marked
        // as interrupted so that a mismatch can be told from a wrong edit.
        bool typed = KeyPoster::type(scenario.keys, kKeyPause, textGuard);
        Platform::sleepFor(seconds(0.4));
        auto got = client->get();
        results.scenarios.push_back(
            {scenario.name, scenario.expectText, scenario.expectLoc, got.text, got.location, !typed});
    }
    if (!results.closedDuringScenarios && client->running()) results.modes = runModes(*client, *engine);
    client->end();
    return SelfTestReport::build(results);
}

// Checks click mode and then scroll mode in the same host. The results are raw readings (labels,
// replies and offsets), with no verdict reached here.
SelfTestReport::ModeChecks SelfTest::runModes(TestHostClient& client, SelfTestAgent& engine) {
    SelfTestReport::ModeChecks checks;
    int pid = client.pid();
    auto frontGuard = [pid] { return hostInFront(pid); };
    auto postShortcut = [&](std::uint16_t key, std::uint64_t flags) {
        // A shortcut is dropped without a word when the host is not in front, so the steps after
        // it may find their mode off.
        if (frontGuard()) KeyPoster::post(key, flags);
    };
    auto offset = [&] { return offsetOf(ask(client, "OFFSET")); };

    std::string lines;
    for (int n = 1; n <= 200; ++n)
        lines += (n > 1 ? "\n" : "") + ("line " + std::to_string(n));
    client.set(lines, 0);
    Platform::sleepFor(seconds(0.5));
    ask(client, "RESETCLICKS");
    ask(client, "FOCUSVIEW");
    Platform::sleepFor(seconds(0.4));
    postShortcut(kClickShortcutKey, kCommandShift);
    Platform::sleepFor(seconds(1.5));
    // Read before a label is typed, while the labels should still be up. In each pair the first
    // part is the keys to type and the second the element's title.
    checks.labels = engine.clickLabels();
    auto beta = std::find_if(checks.labels.begin(), checks.labels.end(),
                             [](const auto& pair) { return pair.second == "Beta"; });
    if (beta != checks.labels.end()) {
        KeyPoster::type(beta->first, kKeyPause, frontGuard);
        Platform::sleepFor(seconds(0.8));
        checks.betaReply = ask(client, "CLICKS").value_or("");
    } else {
        // With no label for Beta, Escape closes click mode, which would otherwise take the keys
        // meant for scroll mode.
        postShortcut(Platform::KeyCode::escape, 0);
    }
    Platform::sleepFor(seconds(0.5));
    ask(client, "FOCUSVIEW");
    Platform::sleepFor(seconds(0.4));
    // The starting point for the four later offsets: after six j, after two k, after G and after
    // gg. Any of them is -1 when the reply is missing or is no number.
    checks.a = offset();
    postShortcut(kScrollShortcutKey, kCommandShift);
    Platform::sleepFor(seconds(1.5));
    KeyPoster::type("jjjjjj", kKeyPause, frontGuard);
    Platform::sleepFor(seconds(0.6));
    checks.b = offset();
    KeyPoster::type("kk", kKeyPause, frontGuard);
    Platform::sleepFor(seconds(0.6));
    checks.c = offset();
    KeyPoster::type("G", kKeyPause, frontGuard);
    // Longer than the 0.45 s that a glide to an edge lasts, so the offset is read at rest.
    Platform::sleepFor(seconds(0.8));
    checks.d = offset();
    KeyPoster::type("gg", kKeyPause, frontGuard);
    Platform::sleepFor(seconds(0.8));
    checks.e = offset();
    postShortcut(Platform::KeyCode::escape, 0);
    Platform::sleepFor(seconds(0.4));
    // Must be read before the modes are left below, or a scroll mode that ignored Escape would
    // look as if it had closed.
    checks.scrollLeft = !engine.scrollActive();
    // A mode still on (the guard held its keys back) goes without a key of ours.
    engine.leaveModes();
    return checks;
}

} // namespace Kestrova
