#include "Kestrova/Support/Log.hpp"

#include "Platform/Components.hpp"
#include "Platform/Files.hpp"

#include <ctime>

namespace Kestrova::Log {

namespace Files = Platform::Files;

namespace {

// The world's log file, under its home; the folder is made when first asked for.
struct LogFile {
    std::string path = [] {
        auto folder = Files::join(Files::home(), "Library/Logs/Kestrova");
        Files::createDirectories(folder); // an existing folder is fine
        return Files::join(folder, "kestrova.log");
    }();
};

} // namespace

const std::string& url() {
    return Platform::shared<LogFile>().path;
}

const std::shared_ptr<Platform::Queue>& queue() {
    // Never destroyed: a worker still finishing while the process exits (a tool run, a late
    // answer) may write a line after static destructors have begun.
    static const auto* serial = new std::shared_ptr<Platform::Queue>(Platform::Queue::serial("kestrova.log"));
    return *serial;
}

std::string timestamp(Platform::WallClock::time_point time) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void write(std::string_view message) {
    std::string line = timestamp(Platform::WallClock::now());
    line += ' ';
    line += message;
    line += '\n';
    const auto& path = url();
    queue()->sync([&] {
        if (Files::append(path, line) || !Files::isLink(path)) return; // other errors lose the line
        // Appending through a link would write wherever it points: the link goes, the log starts anew.
        Files::remove(path);
        Files::append(path, timestamp(Platform::WallClock::now()) + " kestrova.log was a link: removed\n");
        Files::append(path, line);
    });
}

} // namespace Kestrova::Log
