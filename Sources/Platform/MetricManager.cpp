#include "Platform/MetricManager.hpp"

#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Outside.hpp"
#include "Platform/Report.hpp"
#include "Platform/World.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <execinfo.h>
#include <fcntl.h>
#include <algorithm>
#include <sstream>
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
    }

    void add(std::shared_ptr<MetricSubscriber> subscriber) override {
        std::string folder, own;
        {
            std::unique_lock held(lock_);
            folder = folder_;
            own = ownFile_;
        }
        if (folder.empty()) return;
        std::weak_ptr<MetricSubscriber> weak = subscriber;
        Queue::global()->async([weak, folder, own] {
            auto payload = collectCrashReports(folder, own);
            auto subscriber = weak.lock();
            if (payload && subscriber) subscriber->didReceive({*payload});
        });
    }

  private:
    Lock lock_;
    std::string folder_;
    std::string ownFile_;
};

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
    DiagnosticPayload payload;
    auto names = Files::list(folder);
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
        if (!name.starts_with(kReportPrefix) || !name.ends_with(kReportSuffix)) continue;
        auto path = Files::join(folder, name);
        if (path == exceptFile) continue;
        auto file = Files::readBounded(path, kLargestReport);
        Files::remove(path);
        if (file.outcome == Files::BoundedRead::Outcome::Link) report(name + " is a link: removed, not read");
        if (file.outcome != Files::BoundedRead::Outcome::Read) continue;
        if (auto diagnostic = parseCrashReport(file.bytes))
            payload.crashDiagnostics.push_back(std::move(*diagnostic));
    }
    if (payload.crashDiagnostics.empty()) return std::nullopt;
    return payload;
}

std::shared_ptr<MetricManager> detail::makeMetricManager() {
    return std::make_shared<SignalMetricManager>();
}

} // namespace Platform
