/*
 * Starts the host as a child process and turns its byte stream into replies. Commands go out
 * through one writer and answers come back through one line reader, which keeps leftover bytes for
 * the next call. Replies carry no tag saying which command they answer, so whoever sends a command
 * that has a reply must read it before sending the next. Ending comes in two forms, a polite QUIT
 * and an immediate termination, and both wait for the process to be reaped.
 */
#include "Kestrova/SelfTest/TestHostClient.hpp"

#include "Kestrova/Support/Base64.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Time.hpp"

#include <charconv>

namespace Kestrova {

using Platform::milliseconds;
using Platform::seconds;

namespace {

// Applies to each line separately, not to a whole exchange or run.
constexpr auto kReplyDeadline = seconds(10);
constexpr auto kLook = milliseconds(20);
constexpr auto kQuitGrace = milliseconds(200);
constexpr auto kReap = seconds(2);

// A whole decimal number with an optional sign; absent for anything else, and for one out of range.
std::optional<long long> decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::unique_ptr<TestHostClient> TestHostClient::start() {
    auto executable = Platform::Bundle::main().executablePath;
    if (!executable) return nullptr;
    Platform::ProcessSpec spec(*executable, {"--testhost"});
    spec.input = Platform::Stream::Pipe;
    spec.output = Platform::Stream::Pipe;
    // Nothing here reads the error output, so it gets no pipe.
    spec.errorOutput = Platform::Stream::Null;
    auto process = Platform::Process::launch(spec);
    if (!process) return nullptr;
    std::unique_ptr<TestHostClient> client(new TestHostClient(std::move(process)));
    if (client->readLine() == "READY") return client;
    // Closing its input would end a host that reads; one that hangs is ended all the same.
    client->endNow();
    return nullptr;
}

// Covers a client dropped without `end`; after `end` the process is normally gone and nothing
// happens.
TestHostClient::~TestHostClient() {
    if (process_ && process_->isRunning()) endNow();
}

int TestHostClient::pid() const {
    return process_->pid();
}

bool TestHostClient::running() {
    return process_->isRunning();
}

std::optional<std::string> TestHostClient::readLine() {
    auto deadline = Platform::Clock::now() + kReplyDeadline;
    while (Platform::Clock::now() < deadline) {
        // Buffered lines are served before the pipe is looked at. If one read brings "OK\n12 ",
        // this call returns "OK" and "12 " stays for the next.
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            auto line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            // The bad line has already left the buffer, so the next call starts at the line after
            // it.
            if (!Platform::Outside::isValidUtf8(line)) return std::nullopt;
            return line;
        }
        auto bytes = process_->readAvailableOutput();
        if (!bytes.empty()) {
            buffer_ += bytes;
            continue;
        }
        Platform::sleepFor(kLook);
        // Checked after an empty read and a pause; an ended host gets one more read below before
        // giving up.
        if (process_->isRunning()) continue;
        // What it wrote just before it ended is still in the pipe.
        bytes = process_->readAvailableOutput();
        if (bytes.empty()) return std::nullopt;
        buffer_ += bytes;
    }
    return std::nullopt;
}

void TestHostClient::send(std::string_view line) {
    if (!process_->isRunning()) return;
    std::string bytes(line);
    bytes += '\n';
    process_->writeInput(bytes); // an ended host answers false, which changes nothing here
}

void TestHostClient::set(std::string_view text, long long location) {
    send("SET " + std::to_string(location) + " " + Base64::encode(text));
    // Keeps replies in step: an unread "OK" would be taken as the answer to the next GET and
    // decode to location -1.
    readLine();
}

TestHostClient::Contents TestHostClient::get() {
    send("GET");
    return decode(readLine());
}

// "3 SGk=" gives "Hi" at 3. A bad number loses both parts, while a bad text keeps the location and
// comes back empty.
TestHostClient::Contents TestHostClient::decode(const std::optional<std::string>& reply) {
    if (!reply) return {};
    auto space = reply->find(' ');
    if (space == std::string::npos) return {};
    std::string_view number(reply->data(), space);
    auto location = decimal(number);
    if (!location) return {};
    auto bytes = Base64::decode(std::string_view(*reply).substr(space + 1));
    if (!bytes || !Platform::Outside::isValidUtf8(*bytes)) return {"", *location};
    return {std::move(*bytes), *location};
}

void TestHostClient::end() {
    send("QUIT");
    Platform::sleepFor(kQuitGrace);
    if (process_->isRunning()) process_->terminate();
    // Reached also when the host left by itself, so that it is reaped. The wait and the stop each
    // get 2 s.
    if (!process_->waitFor(kReap)) process_->stop(kReap);
}

// Skips QUIT and the grace period, for a host that may not be reading its commands.
void TestHostClient::endNow() {
    process_->closeInput();
    process_->terminate();
    if (!process_->waitFor(kReap)) process_->stop(kReap);
}

} // namespace Kestrova
