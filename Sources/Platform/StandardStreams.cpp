/*
 * Chooses which standard input and output a caller gets. Streams installed in the current world
 * come first; without them, code running under an executor gets closed streams, and everything
 * else gets the process's descriptors 0 and 1. The two fallbacks are created on first use and then
 * shared.
 */
#include "Platform/StandardStreams.hpp"

#include "Platform/Executor.hpp"
#include "Platform/World.hpp"

#include <cerrno>
#include <unistd.h>

namespace Platform {

namespace {

class DescriptorStreams final : public StandardStreams {
  public:
    std::string read() override {
        char buffer[4096];
        for (;;) {
            auto count = ::read(0, buffer, sizeof buffer);
            // A signal that interrupts the call is not the end of input, so the read is tried
            // again. Any other error looks like the end to the caller.
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return {};
            return std::string(buffer, static_cast<size_t>(count));
        }
    }
    bool write(std::string_view bytes) override {
        while (!bytes.empty()) {
            auto written = ::write(1, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            // The system may accept only part of the bytes, so the loop goes on with the rest.
            bytes.remove_prefix(static_cast<size_t>(written));
        }
        return true;
    }
    void flush() override {} // nothing is held back: every write goes straight to the descriptor
};

// A simulated world without streams of its own: an input that has ended, an output nobody reads.
class ClosedStreams final : public StandardStreams {
  public:
    std::string read() override { return {}; }
    bool write(std::string_view) override { return false; }
    void flush() override {}
};

} // namespace

std::shared_ptr<StandardStreams> standardStreams() {
    auto& services = *detail::currentWorld().services;
    {
        std::unique_lock held(services.lock);
        if (services.standardStreams) return services.standardStreams;
    }
    if (detail::currentExecutor()) {
        static auto closed = std::make_shared<ClosedStreams>();
        return closed;
    }
    static auto descriptors = std::make_shared<DescriptorStreams>();
    return descriptors;
}

void installStandardStreams(std::shared_ptr<StandardStreams> streams) {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    // A null pointer removes the installed streams, and the fallbacks apply again.
    services.standardStreams = std::move(streams);
}

} // namespace Platform
