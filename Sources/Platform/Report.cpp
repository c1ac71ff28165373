/*
 * Sends a line to the function held in an atomic pointer, or to standard error while that pointer
 * is null.
 */
#include "Platform/Report.hpp"

#include <atomic>
#include <cstdio>

namespace Platform {

namespace {

void toStandardError(std::string_view line) {
    std::fprintf(stderr, "Platform: %.*s\n", static_cast<int>(line.size()), line.data());
}

std::atomic<Reporter> installed{nullptr};

} // namespace

void setReporter(Reporter reporter) {
    installed.store(reporter);
}

void report(std::string_view line) {
    // Loaded once, so the test and the call use the same pointer even if setReporter changes it in
    // between.
    Reporter reporter = installed.load();
    (reporter ? reporter : toStandardError)(line);
}

} // namespace Platform
