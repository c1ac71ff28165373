/*
 * Runs the host side of the self-test: a background reader splits standard input into lines and
 * hands each to the main thread, which acts on the window and writes the reply. The reader waits
 * for each line to be handled before taking the next, so replies keep the order of the commands.
 * Closing the window, QUIT and the end of input all lead to the same one-time ending, which also
 * wakes a waiting reader. The window and click counts belong to the main thread; the lock guards
 * just the hand-over.
 */
#include "Kestrova/SelfTest/TestHost.hpp"

#include "Kestrova/Support/Base64.hpp"
#include "Platform/Application.hpp"
#include "Platform/Components.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace Kestrova {

namespace {

// The space is part of the prefix, so a bare "SET" matches no command and gets no reply.
constexpr std::string_view kSetPrefix = "SET ";
constexpr auto kEndLook = Platform::milliseconds(50);

// A decimal location with an optional sign; 0 for anything unreadable or negative, the largest
// number for one past the range.
long long location(std::string_view text) {
    bool negative = text.starts_with('-');
    if (text.starts_with('+') || negative) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return 0;
    if (negative) return 0;
    if (error == std::errc::result_out_of_range || value > std::numeric_limits<long long>::max())
        return std::numeric_limits<long long>::max();
    return static_cast<long long>(value);
}

// This process's host, kept with its world: its window goes on the main thread with the world,
// never on the reader's as it ends (the real program's world is never taken down).
struct ProcessHost {
    std::shared_ptr<TestHost> host;
};

} // namespace

// "5 SGk=" gives location 5 and text "Hi"; "5" alone gives location 5 and an empty text. Text that
// cannot be decoded leaves the location in force.
TestHost::SetArguments TestHost::parseSet(std::string_view arguments) {
    SetArguments parsed;
    auto space = arguments.find(' ');
    parsed.location = location(arguments.substr(0, space));
    if (space == std::string_view::npos) return parsed;
    auto bytes = Base64::decode(arguments.substr(space + 1));
    if (bytes && Platform::Outside::isValidUtf8(*bytes)) parsed.text = std::move(*bytes);
    return parsed;
}

void TestHost::run() {
    auto main = Platform::Queue::main();
    auto host = std::make_shared<TestHost>(Setup{
        Platform::standardStreams(),
        main,
        testHostWindowMaker(),
        // The process ends from its main thread, where its windows live.
        [main](int status) { main->async([status] { Platform::application().exit(status); }); },
        [] { Platform::workspace().setActivationPolicy(Platform::ActivationPolicy::Regular); },
        {},
    });
    Platform::shared<ProcessHost>().host = host;
    host->start();
}

TestHost::TestHost(Setup setup) : setup_(std::move(setup)) {}

// The host must already be owned by a shared_ptr, or shared_from_this throws.
void TestHost::start() {
    if (setup_.becomeRegular) setup_.becomeRegular();
    // The host owns the window and the window holds these callbacks; strong references here would
    // form a cycle that keeps both alive.
    std::weak_ptr<TestHost> weak = weak_from_this();
    TestHostWindow::Callbacks callbacks;
    callbacks.clicked = [weak](const std::string& title) {
        if (auto host = weak.lock()) host->clicked(title);
    };
    callbacks.willClose = [weak] {
        if (auto host = weak.lock()) host->finish(0);
    };
    window_ = setup_.makeWindow(std::move(callbacks));
    if (!window_) return;
    window_->bringForward();
    window_->focusText();
    // Written before the reader starts, so no command's reply can come ahead of it.
    reply("READY");
    // The strong reference keeps the host alive until the reader returns.
    auto self = shared_from_this();
    Platform::Queue::global()->async([self] { self->readCommands(); });
}

// Feeds the reply to CLICKS: Alpha and then Beta gives "2 Beta".
void TestHost::clicked(const std::string& title) {
    ++clicks_;
    lastClicked_ = title;
}

void TestHost::handle(std::string_view line) {
    if (!window_) return;
    if (line.starts_with(kSetPrefix)) {
        auto arguments = parseSet(line.substr(kSetPrefix.size()));
        window_->bringForward();
        window_->focusText();
        // The limit is in UTF-16 units, not UTF-8 bytes: "é" is two bytes but one unit, so
        // location 9 becomes 1.
        auto length = static_cast<long long>(Platform::toUtf16(arguments.text).size());
        window_->replaceText(arguments.text, std::min(arguments.location, length));
        reply("OK");
    } else if (line == "GET") {
        reply(std::to_string(window_->caret()) + " " + Base64::encode(window_->text()));
    } else if (line == "CLICKS") {
        reply(std::to_string(clicks_) + " " + lastClicked_);
    } else if (line == "RESETCLICKS") {
        clicks_ = 0;
        lastClicked_.clear();
        reply("OK");
    } else if (line == "OFFSET") {
        auto offset = window_->offset();
        reply(offset ? std::to_string(static_cast<long long>(std::trunc(*offset))) : "-1");
    } else if (line == "FOCUSVIEW") {
        window_->bringForward();
        reply("OK");
    }
    setup_.streams->flush();
}

// The flush matters because the client waits for each line; a reply left in a buffer would stall
// it.
void TestHost::reply(std::string line) {
    line += '\n';
    setup_.streams->write(line);
    setup_.streams->flush();
}

void TestHost::readCommands() {
    std::string buffer;
    for (;;) {
        if (ended_) return;
        // Reads need not end at line breaks. With "GET\nQU" buffered, GET is handed over and "QU"
        // waits for the rest.
        auto end = buffer.find('\n');
        if (end == std::string::npos) {
            auto bytes = setup_.streams->read();
            if (!bytes.empty()) {
                buffer += bytes;
                continue;
            }
            finish(0); // the end of input; a last line without its line feed is no command

            return;
        }
        auto line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        // Handled on the reader's own thread; earlier commands are done by then, since each
        // hand-over waits.
        if (line == "QUIT") {
            finish(0);
            return;
        }
        handOver(std::move(line));
    }
}

void TestHost::handOver(std::string line) {
    struct Handed {
        bool done = false;
    };
    // Shared with the queued work, which may still run after the reader has stopped waiting and
    // left this function.
    auto handed = std::make_shared<Handed>();
    auto self = shared_from_this();
    setup_.main->async([self, handed, line = std::move(line)] {
        if (!self->ended_) self->handle(line);
        // The flag changes under the lock, so the reader cannot test it, miss the wake-up and then
        // sleep.
        std::lock_guard held(self->lock_);
        handed->done = true;
        self->handled_.notifyAll();
    });
    // Not a plain `sync`: a host ended meanwhile (its window closed, the process signalled) may
    // never run the work.
    std::unique_lock held(lock_);
    while (!handed->done && !ended_) {
        // The wait is timed because nothing signals the condition when `gone` turns true; it is
        // asked again at least every 50 ms or so.
        handled_.waitUntil(held, Platform::Clock::now() + kEndLook);
        if (setup_.gone && setup_.gone()) return;
    }
}

void TestHost::finish(int status) {
    // The closing window and the reader may both arrive here, on different threads; the exchange
    // lets the first through, so exit is called once.
    if (ended_.exchange(true)) return;
    {
        // ended_ is already set when the lock is taken, so a waiting reader either sees it or is
        // asleep and gets the wake-up. The lock is released before exit is called.
        std::lock_guard held(lock_);
        handled_.notifyAll();
    }
    if (setup_.exit) setup_.exit(status);
}

} // namespace Kestrova
