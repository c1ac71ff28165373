#pragma once
// TestHostClient: the self-test's end of the test host. It launches this program's own executable
// with exactly "--testhost", waits for its "READY", and then talks to it over the child's standard
// input and output, one line each way (the protocol is in TestHost.hpp). Used by one worker
// thread at a time; it has no lock.

#include "Platform/Process.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrova {

class TestHostClient {
  public:
    // What `get` answers: the host's text and caret (UTF-16 units); location -1 when the host gave
    // no usable reply.
    struct Contents {
        std::string text;
        long long location = -1;
        bool operator==(const Contents&) const = default;
    };

    // Launches the host and waits for its handshake; absent when it did not start or did not say
    // exactly "READY" first. A host that started and failed is ended and reaped.
    static std::unique_ptr<TestHostClient> start();
    ~TestHostClient();
    TestHostClient(const TestHostClient&) = delete;
    TestHostClient& operator=(const TestHostClient&) = delete;

    int pid() const;
    bool running();

    // The next reply line; absent after 10 s without one, when it is not UTF-8, or at the first
    // empty look once the host has ended.
    std::optional<std::string> readLine();
    // Writes one command line, only while the host runs; a host that ends meanwhile costs nothing.
    void send(std::string_view line);

    // SET: the host's text and caret; its "OK" is read and dropped.
    void set(std::string_view text, long long location);
    Contents get();
    // The reply to GET taken apart: "<location> <Base64 text>".
    static Contents decode(const std::optional<std::string>& reply);

    // QUIT, 200 ms for the host to go, then terminated if it still runs; reaped either way.
    void end();

  private:
    explicit TestHostClient(std::shared_ptr<Platform::Process> process) : process_(std::move(process)) {}
    void endNow();

    std::shared_ptr<Platform::Process> process_;
    std::string buffer_; // bytes read that do not form a whole line yet
};

} // namespace Kestrova
