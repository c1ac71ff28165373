#pragma once
// TestHost: the self-test's host, a small application of this program (started as
// `Kestrova --testhost`) with one window of three buttons and a plain-text view, driven over its
// standard input and output, one UTF-8 line each way, each reply written out at once:
//
//   SET <location> <Base64 text>  brings the host forward, focuses the text, replaces it and puts
//                                 the caret at min(location, length), undo cleared      -> "OK"
//   GET                                                 -> "<caret> <Base64 of the whole text>"
//   CLICKS                                              -> "<presses> <last button's title>"
//   RESETCLICKS                                         -> "OK"
//   OFFSET       the text's vertical scroll offset, truncated; -1 without a scroll view
//   FOCUSVIEW    brings the host forward                -> "OK"
//   QUIT, or the end of input: the host exits with 0 and writes nothing
//   anything else (matched whole and case-sensitively): no reply
//
// Positions count UTF-16 units. It writes "READY" once its window is up. Commands run one at a
// time on the host's main thread, in order; its reader runs on a background queue.

#include "Kestrova/SelfTest/TestHostWindow.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Lock.hpp"
#include "Platform/StandardStreams.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrova {

class TestHost : public std::enable_shared_from_this<TestHost> {
  public:
    struct Setup {
        std::shared_ptr<Platform::StandardStreams> streams;
        std::shared_ptr<Platform::Queue> main; // the host's main thread
        TestHostWindowMaker makeWindow;
        std::function<void(int status)> exit;
        std::function<void()> becomeRegular; // may be empty: the host already is a regular application
        std::function<bool()> gone;          // may be empty: whether the process was ended from outside
    };

    // This process becomes the host (main thread): its standard streams, its main queue, the
    // window of the installed toolkit. Returns once the reader runs.
    static void run();

    explicit TestHost(Setup setup);
    // Main thread: makes the window, writes "READY" and starts the reader.
    void start();
    // Main thread.
    void clicked(const std::string& title);
    void handle(std::string_view line);

    // SET's arguments taken apart: the location (unreadable or negative: 0; past the range: the
    // largest) and the text (empty unless strict Base64 of UTF-8).
    struct SetArguments {
        long long location = 0;
        std::string text;
        bool operator==(const SetArguments&) const = default;
    };
    static SetArguments parseSet(std::string_view arguments);

    TestHostWindow* window() const { return window_.get(); }

  private:
    void readCommands();
    // Hands a line to the main thread and waits until it is handled (or the host has ended).
    void handOver(std::string line);
    void reply(std::string line);
    void finish(int status);

    Setup setup_;
    // Main thread only.
    std::unique_ptr<TestHostWindow> window_;
    std::int64_t clicks_ = 0;
    std::string lastClicked_;

    std::atomic<bool> ended_{false};
    Platform::Lock lock_;
    Platform::Condition handled_;
};

} // namespace Kestrova
