/*
 * Answers what the process knows of itself from values installed in the current world's services,
 * and reads the system when no ProcessInfo is installed there. Nothing read from the system is
 * kept: current() builds a new ProcessInfo on such a call and returns it by value.
 * systemValueByName asks current() first, so an installed model wins over the machine's. The
 * installed ProcessInfo and the time zone are guarded by the same services' lock.
 */
#include "Platform/ProcessInfo.hpp"

#include "Platform/Files.hpp"
#include "Platform/World.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sys/utsname.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

ProcessInfo realProcess() {
    ProcessInfo info;
    auto commandLine = Files::read("/proc/self/cmdline").value_or("");
    // A zero byte ends each argument. The last one leaves start at the size and ends the loop, so
    // "a\0b\0" gives two arguments, while an empty argument between two others is kept.
    for (size_t start = 0; start < commandLine.size();) {
        auto end = commandLine.find('\0', start);
        if (end == std::string::npos) end = commandLine.size();
        info.arguments.push_back(commandLine.substr(start, end - start));
        start = end + 1;
    }
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view pair(*entry);
        auto equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        // Only the first '=' splits, so "A=b=c" gives A the value "b=c". emplace keeps the first
        // entry when a name comes twice.
        info.environment.emplace(pair.substr(0, equals), pair.substr(equals + 1));
    }
    utsname system{};
    if (::uname(&system) == 0) info.osVersion = system.release;
    return info;
}

} // namespace

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    OperatingSystemVersion version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    size_t position = 0;
    // Stops at the first part that has no digits or is not followed by a dot: "6.8.0-45" gives 6,
    // 8 and 0, and "14" leaves minor and patch at 0.
    for (auto* part : parts) {
        size_t end = position;
        while (end < osVersion.size() && std::isdigit(static_cast<unsigned char>(osVersion[end]))) ++end;
        if (end == position) break;
        *part = std::atoi(osVersion.substr(position, end - position).c_str());
        if (end >= osVersion.size() || osVersion[end] != '.') break;
        position = end + 1;
    }
    return version;
}

namespace {

// This machine's closest thing to a model name: its firmware's product name, else its architecture.
std::optional<std::string> machineModel() {
    if (auto product = Files::read("/sys/devices/virtual/dmi/id/product_name")) {
        while (!product->empty() && std::isspace(static_cast<unsigned char>(product->back()))) product->pop_back();
        // A name made only of white space counts as missing and falls through to the architecture.
        if (!product->empty()) return product;
    }
    utsname system{};
    if (::uname(&system) != 0) return std::nullopt;
    return std::string(system.machine);
}

} // namespace

bool systemValueByName(const std::string& name, char* buffer, size_t& size) {
    if (name != "hw.model") return false;
    auto installed = ProcessInfo::current().hardwareModel;
    auto model = installed ? installed : machineModel();
    if (!model) return false;
    // One more byte for the closing zero: a model of 5 characters needs 6. A smaller buffer is
    // refused before anything is written, and size keeps the caller's value.
    size_t needed = model->size() + 1;
    if (!buffer) {
        size = needed;
        return true;
    }
    if (size < needed) return false;
    std::copy(model->begin(), model->end(), buffer);
    buffer[model->size()] = '\0';
    size = needed;
    return true;
}

ProcessInfo ProcessInfo::current() {
    auto& services = *detail::currentWorld().services;
    {
        std::unique_lock held(services.lock);
        if (services.processInfo) return *services.processInfo;
    }
    auto info = realProcess(); // reads files, which takes the services' lock itself
    info.parentPid = static_cast<int>(::getppid()); // changes when the parent ends
    return info;
}

std::string localTimeZone() {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    return services.timeZone.value_or("");
}

void installTimeZone(std::optional<std::string> name) {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    services.timeZone = std::move(name);
}

void installProcessInfo(std::optional<ProcessInfo> info) {
    auto& services = *detail::currentWorld().services;
    std::unique_lock held(services.lock);
    services.processInfo = std::move(info);
}

} // namespace Platform
