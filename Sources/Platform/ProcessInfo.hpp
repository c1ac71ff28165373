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
    // The system's own full wording ("Version 14.5 (Build 23F79)"); absent: "Version " and `osVersion`.
    std::optional<std::string> osVersionText = std::nullopt;
    // The hardware model the system-information call answers for "hw.model"; absent: the machine's.
    std::optional<std::string> hardwareModel = std::nullopt;

    // The leading numbers of `osVersion` ("14.5" is 14.5.0); missing ones are 0.
    OperatingSystemVersion operatingSystemVersion() const;
    // As the system writes its version for people.
    std::string operatingSystemVersionString() const { return osVersionText.value_or("Version " + osVersion); }

    static ProcessInfo current();
};

// The system-information call by name. Without a buffer, `size` becomes the value's size; with
// one of `size` bytes, the value is copied into it (text ends with a zero byte) and `size` becomes
// the bytes copied. False for a name the system does not know or a buffer too small.
bool systemValueByName(const std::string& name, char* buffer, size_t& size);

// Absent: the real process's own again.
void installProcessInfo(std::optional<ProcessInfo> info);

// The user's current time zone as an IANA name; empty: the machine's own (the TZ variable or the
// system setting). A simulation sets its scenario's.
std::string localTimeZone();
void installTimeZone(std::optional<std::string> name);

} // namespace Platform
