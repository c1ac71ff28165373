#include "Platform/MetricManager.hpp"

#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Report.hpp"
#include "Platform/World.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <execinfo.h>
#include <fcntl.h>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr const char* kReportPrefix = "crash-";
constexpr const char* kReportSuffix = ".report";
// What the catcher writes: a version line, a signal line and at most 64 frames.
constexpr size_t kLargestReport = 64 * 1024;
constexpr size_t kMostFrames = 256;

// The handler's whole world: a descriptor opened at install, nothing else.
std::atomic<int> reportDescriptor{-1};

void putLine(int fd, const char* label, unsigned long long value, int base) {
    char line[64];
    size_t length = 0;
    for (const char* c = label; *c; ++c)
        line[length++] = *c;
    char digits[24];
    int count = 0;
    do {
        unsigned digit = static_cast<unsigned>(value % base);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value > 0 && count < 24);
    while (count > 0)
        line[length++] = digits[--count];
    line[length++] = '\n';
    ssize_t ignored = ::write(fd, line, length);
    (void)ignored;
}

extern "C" void catchFatalSignal(int number) {
    int fd = reportDescriptor.exchange(-1);
    if (fd >= 0) {
        putLine(fd, "signal ", static_cast<unsigned long long>(number), 10);
        void* frames[64];
        int count = ::backtrace(frames, 64); // warmed up at install: no loading happens here
        for (int index = 0; index < count; ++index)
            putLine(fd, "frame ", reinterpret_cast<unsigned long long>(frames[index]), 16);
        ::close(fd);
    }
    // The default action ends the process as the signal would have.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

class SignalMetricManager final : public MetricManager, public std::enable_shared_from_this<SignalMetricManager> {
  public:
    void installCrashCatcher(const std::string& folder, const std::string& applicationVersion) override {
        std::unique_lock held(lock_);
        if (!folder_.empty()) return;
        folder_ = folder;
        Files::createDirectories(folder);
        ownFile_ = Files::join(folder, kReportPrefix + std::to_string(::getpid()) + kReportSuffix);
        // Never through a link someone left under our name: it would truncate whatever it points at.
        int fd =
            ::open(ownFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        auto header = "version " + applicationVersion + "\n";
        if (::write(fd, header.data(), header.size()) < 0) {
            ::close(fd);
            return;
        }
        void* warm[1];
        ::backtrace(warm, 1);
        reportDescriptor = fd;
        struct sigaction action{};
        action.sa_handler = &catchFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        for (int number : kFatalSignals)
            ::sigaction(number, &action, nullptr);
        // Taken now, whether this run will send them or not: a run that never sends would
        // otherwise leave one more file behind every time.
        waiting_ = collectCrashReports(folder_, ownFile_);
    }

    void add(std::shared_ptr<MetricSubscriber> subscriber) override {
        std::optional<DiagnosticPayload> payload;
        {
            std::unique_lock held(lock_);
            payload.swap(waiting_); // each crash reaches one subscriber once
        }
        if (!payload) return;
        std::weak_ptr<MetricSubscriber> weak = subscriber;
        Queue::global()->async([weak, payload = std::move(*payload)] {
            if (auto subscriber = weak.lock()) subscriber->didReceive({payload});
        });
    }

  private:
    Lock lock_;
    std::string folder_;
    std::string ownFile_;
    std::optional<DiagnosticPayload> waiting_;
};

// A report's writer by the pid in its name; a running one still holds the file open.
bool writerIsRunning(const std::string& name) {
    auto digits = name.substr(std::string_view(kReportPrefix).size(),
                              name.size() - std::string_view(kReportPrefix).size() -
                                  std::string_view(kReportSuffix).size());
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    auto pid = static_cast<pid_t>(std::stol(digits));
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

std::optional<CrashDiagnostic> parseCrashReport(std::string_view text) {
    CrashDiagnostic diagnostic;
    nlohmann::json frames = nlohmann::json::array();
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        auto key = line.substr(0, space), value = line.substr(space + 1);
        try {
            // The file is anyone's to write: its text becomes a statistics event, so it must be UTF-8.
            if (key == "version") diagnostic.applicationVersion = Outside::validUtf8(value);
            if (key == "signal") diagnostic.signal = std::stoll(value);
            if (key == "frame" && frames.size() < kMostFrames)
                frames.push_back({{"address", std::stoull(value, nullptr, 16)}});
        } catch (const std::exception&) {
            continue; // a torn line from a dying process
        }
    }
    if (!diagnostic.signal) return std::nullopt; // the run ended without a crash
    nlohmann::json tree = {{"callStackPerThread", true},
                           {"callStacks", {{{"threadAttributed", true}, {"callStackRootFrames", frames}}}}};
    diagnostic.callStackTree = tree.dump();
    return diagnostic;
}

std::optional<DiagnosticPayload> collectCrashReports(const std::string& folder, const std::string& exceptFile) {
    struct Found {
        WallClock::time_point written;
        std::string name;
        CrashDiagnostic diagnostic;
    };
    std::vector<Found> crashes;
    for (auto& name : Files::list(folder)) {
        if (!name.starts_with(kReportPrefix) || !name.ends_with(kReportSuffix)) continue;
        auto path = Files::join(folder, name);
        if (path == exceptFile || writerIsRunning(name)) continue;
        auto written = Files::modificationDate(path);
        auto file = Files::readBounded(path, kLargestReport);
        Files::remove(path);
        if (file.outcome == Files::BoundedRead::Outcome::Link) report(name + " is a link: removed, not read");
        if (file.outcome != Files::BoundedRead::Outcome::Read) continue;
        if (auto diagnostic = parseCrashReport(file.bytes))
            crashes.push_back({written.value_or(WallClock::time_point{}), name, std::move(*diagnostic)});
    }
    if (crashes.empty()) return std::nullopt;
    std::sort(crashes.begin(), crashes.end(), [](const Found& a, const Found& b) {
        return std::tie(a.written, a.name) < std::tie(b.written, b.name);
    });
    if (crashes.size() > kCrashReportsKept)
        crashes.erase(crashes.begin(), crashes.end() - static_cast<long>(kCrashReportsKept));
    DiagnosticPayload payload;
    for (auto& crash : crashes)
        payload.crashDiagnostics.push_back(std::move(crash.diagnostic));
    return payload;
}

std::shared_ptr<MetricManager> detail::makeMetricManager() {
    return std::make_shared<SignalMetricManager>();
}

} // namespace Platform
