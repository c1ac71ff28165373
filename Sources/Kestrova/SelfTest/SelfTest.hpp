#pragma once
// The self-test: it starts the test host, types real, unmarked keys into it through the program's
// own tap and Vim mode, compares the text and caret the host reports with the expected ones for
// 23 editing scenarios, then checks Click and Scroll mode against the same window. The report
// goes to "selftest.log" in the support folder and to the caller. One run at a time; it holds the
// right to post keys (`KeyPoster::Job`) for its whole length.

#include "Kestrova/SelfTest/SelfTestReport.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kestrova {

class TestHostClient;

// What the self-test drives of the agent's engine; the shell plugs it in.
class SelfTestAgent {
  public:
    virtual ~SelfTestAgent() = default;
    virtual bool running() = 0;
    virtual void start() = 0;
    virtual void resetVim() = 0;
    // Click mode's labels with their elements' titles, in hint order.
    virtual std::vector<std::pair<std::string, std::string>> clickLabels() = 0;
    virtual bool scrollActive() = 0;
    // Ends Click and Scroll mode where they are still on, without a key.
    virtual void leaveModes() = 0;
};

struct SelfTest {
    // ~/Library/Application Support/Kestrova, made on first use; holds the request files, the mode
    // file, the statistics queue, reports and captures.
    static const std::string& supportDir();

    static SelfTest& shared();
    static void plugIn(std::shared_ptr<SelfTestAgent> agent);

    struct Scenario {
        std::string name;
        std::string text;
        long long start = 0;
        std::string keys; // key notation of `KeyPoster::type`
        std::string expectText;
        long long expectLoc = 0;
    };
    static const std::vector<Scenario>& scenarios();

    // Starts a run on a background queue unless one is running (or another job posts keys: then
    // one log line, and false: the callback is then never called); returns at once. The callback
    // gets the report on the main thread, after "selftest.log" was written.
    bool runAsync(std::function<void(const std::string& report)> completion = nullptr);

    // True from the moment a run is accepted until its report is written.
    std::atomic<bool> running = false;
    // The last run's host, once a run started one (the worker's).
    std::shared_ptr<TestHostClient> host;

  private:
    std::string run();
    SelfTestReport::ModeChecks runModes(TestHostClient& client, SelfTestAgent& agent);
};

} // namespace Kestrova
