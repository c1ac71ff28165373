/*
 * Carries bytes between threads through a bounded buffer, with one lock and one condition for both
 * ends. Writers wait for room and readers for bytes, and each change to the buffer or a closing
 * wakes the other side. Closing the writing end leaves the buffered bytes to be read; closing the
 * reading end discards them.
 */
#include "Platform/Sim/BytePipe.hpp"
#include "Platform/Process.hpp"

#include <algorithm>

namespace Platform::Sim {

bool BytePipe::write(std::string_view bytes, Duration bound) {
    std::unique_lock held(lock_);
    // One deadline for the whole write, not for each wait. With a capacity of 4, 6 bytes go in as
    // 4 and then 2 after a read. A false result may leave the first part in the pipe.
    auto deadline = Clock::now() + bound;
    while (!bytes.empty()) {
        if (readerClosed_ || writerClosed_) return false;
        if (bytes_.size() >= capacity_) {
            if (!changed_.waitUntil(held, deadline, [&] {
                    return readerClosed_ || writerClosed_ || bytes_.size() < capacity_;
                }))
                return false;
            continue;
        }
        auto room = std::min(bytes.size(), capacity_ - bytes_.size());
        bytes_.append(bytes.substr(0, room));
        bytes.remove_prefix(room);
        changed_.notifyAll();
    }
    return true;
}

std::string BytePipe::read() {
    std::unique_lock held(lock_);
    changed_.wait(held, [&] { return !bytes_.empty() || writerClosed_ || readerClosed_; });
    // An empty result from here means the end, since the wait passes only with bytes or a closed
    // end.
    if (readerClosed_) return {};
    std::string taken;
    taken.swap(bytes_);
    changed_.notifyAll();
    return taken;
}

std::string BytePipe::readAvailable() {
    std::unique_lock held(lock_);
    // Unlike read(), an empty result may just mean that nothing has come yet.
    if (readerClosed_) return {};
    std::string taken;
    taken.swap(bytes_);
    if (!taken.empty()) changed_.notifyAll();
    return taken;
}

std::string BytePipe::readUntilEnd(Duration timeout) {
    std::unique_lock held(lock_);
    std::string taken;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        taken += bytes_;
        // Emptying the buffer on each round lets a writer with more than the capacity go on. On a
        // timeout, what was gathered is returned.
        bytes_.clear();
        changed_.notifyAll();
        if (writerClosed_ || readerClosed_) return taken;
        if (!changed_.waitUntil(held, deadline,
                                [&] { return !bytes_.empty() || writerClosed_ || readerClosed_; }))
            return taken;
    }
}

void BytePipe::closeWriting() {
    std::unique_lock held(lock_);
    writerClosed_ = true;
    changed_.notifyAll();
}

void BytePipe::closeReading() {
    std::unique_lock held(lock_);
    readerClosed_ = true;
    bytes_.clear();
    changed_.notifyAll();
}

bool BytePipe::writingClosed() {
    std::unique_lock held(lock_);
    return writerClosed_;
}

bool PipeStreams::write(std::string_view bytes) {
    return output_->write(bytes, Process::inputWriteBound);
}

} // namespace Platform::Sim
