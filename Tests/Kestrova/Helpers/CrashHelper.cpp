// A child that installs the crash catcher in the folder it is given and then faults, so that a
// test can read what the next run would find.

#include "Platform/MetricManager.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Platform::metricManager().installCrashCatcher(argv[1], "1.2");
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
