#pragma once
// StandardStreams: the program's standard input and output as a line protocol uses them (the
// test host's). In the real program they are descriptors 0 and 1, written without a buffer of
// our own, so a written line is out at once; a world may install others (a simulation feeds and
// records its own, and a served program gets its pipes), and a simulated world never reaches the
// test binary's own descriptors.

#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class StandardStreams {
  public:
    virtual ~StandardStreams() = default;
    // Blocks until some input is there; empty at the end of input.
    virtual std::string read() = 0;
    // False when nobody reads the output any more.
    virtual bool write(std::string_view bytes) = 0;
    // Whatever is written is out once this returns.
    virtual void flush() = 0;
};

// The calling world's streams: installed ones, else descriptors 0 and 1.
std::shared_ptr<StandardStreams> standardStreams();
// Absent: descriptors 0 and 1 again.
void installStandardStreams(std::shared_ptr<StandardStreams> streams);

} // namespace Platform
