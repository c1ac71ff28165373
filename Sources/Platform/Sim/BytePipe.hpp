#pragma once
// BytePipe: a pipe between simulated threads, in virtual time, as the system's pipes behave: it
// holds at most `capacity` bytes, a writer waits while it is full (for a bound), a write to a pipe
// whose reader has gone answers false, and a reader sees the end once the writer has closed it and
// the bytes are read.

#include "Platform/Lock.hpp"
#include "Platform/StandardStreams.hpp"
#include "Platform/Time.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace Platform::Sim {

class BytePipe {
  public:
    static constexpr size_t defaultCapacity = 64 * 1024;
    explicit BytePipe(size_t capacity = defaultCapacity) : capacity_(capacity) {}

    // False when the reader has gone, or when the pipe stayed full for `bound` (part may be written).
    bool write(std::string_view bytes, Duration bound);
    // Waits for some bytes; empty at the end (the writer closed it and everything was read).
    std::string read();
    // Never waits.
    std::string readAvailable();
    // Everything until the end or the deadline.
    std::string readUntilEnd(Duration timeout);
    void closeWriting();
    void closeReading();
    bool writingClosed();

  private:
    Lock lock_;
    Condition changed_;
    std::string bytes_;
    size_t capacity_;
    bool writerClosed_ = false;
    bool readerClosed_ = false;
};

// A program's standard streams over two pipes: it reads `input` and writes `output`.
class PipeStreams final : public StandardStreams {
  public:
    PipeStreams(std::shared_ptr<BytePipe> input, std::shared_ptr<BytePipe> output)
        : input_(std::move(input)), output_(std::move(output)) {}
    std::string read() override { return input_->read(); }
    bool write(std::string_view bytes) override;
    void flush() override {}
    const std::shared_ptr<BytePipe>& input() const { return input_; }
    const std::shared_ptr<BytePipe>& output() const { return output_; }

  private:
    std::shared_ptr<BytePipe> input_, output_;
};

} // namespace Platform::Sim
