#pragma once
// ProcessInfo: what the running process knows of itself — its arguments (the program first),
// environment, parent process, operating-system version and time zone. A simulation installs its own.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct OperatingSystemVersion {
    int major = 0, minor = 0, patch = 0;
    auto operator<=>(const OperatingSystemVersion&) const = default;
};

struct ProcessInfo {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    int parentPid = 0;
    std::string osVersion;

    // The leading numbers of `osVersion` ("14.5" is 14.5.0); missing ones are 0.
    OperatingSystemVersion operatingSystemVersion() const;
    // As the system writes its version for people: "Version 14.5".
    std::string operatingSystemVersionString() const { return "Version " + osVersion; }
    // The machine's model name; empty when the system does not say.
    static std::string hardwareModel();

    static ProcessInfo current();
};

// Absent: the real process's own again.
void installProcessInfo(std::optional<ProcessInfo> info);

// The user's current time zone as an IANA name; empty: the machine's own (the TZ variable or the
// system setting). A simulation sets its scenario's.
std::string localTimeZone();
void installTimeZone(std::optional<std::string> name);

} // namespace Platform
