#include "Platform/Application.hpp"

#include "Platform/KeyInput.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Thread.hpp"
#include "Platform/World.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "Platform/RunLoop.hpp"

namespace Platform {

void Application::launch(std::shared_ptr<ApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
    if (delegate_) delegate_->applicationDidFinishLaunching();
}

void Application::run(std::shared_ptr<ApplicationDelegate> delegate) {
    launch(std::move(delegate));
    runMainLoop();
    std::_Exit(0); // a simulated exit returns; a real program never gets here
}

void Application::runMainLoop() {
    RunLoop::main()->run();
    exitProcess(0);
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const {
    return delegate_;
}

void Application::terminate() {
    if (terminating_) return;
    if (delegate_ && delegate_->applicationShouldTerminate() == TerminateReply::Cancel) return;
    terminating_ = true;
    if (delegate_) delegate_->applicationWillTerminate();
    NotificationCenter::shared().post(Notifications::applicationWillTerminate);
    exitProcess(0);
}

std::optional<LocalMonitorToken> Application::addLocalKeyDownMonitor(LocalKeyDownHandler handler) {
    if (!handler || !grantsLocalMonitor()) return std::nullopt;
    LocalMonitorToken token{KeyInput::addMonitor(std::move(handler))};
    localMonitorsChanged(KeyInput::monitorCount());
    return token;
}

void Application::removeLocalMonitor(LocalMonitorToken token) {
    KeyInput::removeMonitor(token.id);
    localMonitorsChanged(KeyInput::monitorCount());
}

int Application::localMonitorCount() const {
    return KeyInput::monitorCount();
}

bool Application::reopen(bool hasVisibleWindows) {
    return !delegate_ || delegate_->applicationShouldHandleReopen(hasVisibleWindows);
}

namespace {

// What the signal handler may touch: plain data written before the handlers are installed.
// It is process-wide because a signal is: it cannot reach any world.
struct SignalLine {
    std::atomic<int> descriptor{-1};
    char prefix[128] = {};
    size_t prefixLength = 0;
};
SignalLine signalLine;

// Digits by hand: no allocation, no locale, nothing that may hold a lock.
char* putNumber(char* out, long long value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 24);
    while (count < width)
        digits[count++] = '0';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilDate(long long days, long long& year, int& month, int& day) {
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long dayOfEra = days - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

extern "C" void terminateOnSignal(int number) {
    char line[256];
    char* out = line;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long seconds = now.tv_sec;
    long long days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long year;
    int month, day;
    civilDate(days, year, month, day);
    out = putNumber(out, year, 4);
    *out++ = '-';
    out = putNumber(out, month, 2);
    *out++ = '-';
    out = putNumber(out, day, 2);
    *out++ = 'T';
    out = putNumber(out, rest / 3600, 2);
    *out++ = ':';
    out = putNumber(out, rest / 60 % 60, 2);
    *out++ = ':';
    out = putNumber(out, rest % 60, 2);
    *out++ = 'Z';
    *out++ = ' ';
    for (size_t index = 0; index < signalLine.prefixLength; ++index)
        *out++ = signalLine.prefix[index];
    out = putNumber(out, number, 1);
    *out++ = '\n';
    int descriptor = signalLine.descriptor.load();
    if (descriptor >= 0) {
        auto ignored = ::write(descriptor, line, static_cast<size_t>(out - line));
        (void)ignored; // nothing can be done about a lost line here
    }
    ::_exit(128 + number);
}

class MachineApplication final : public Application {
  public:
    void setQuitEventHandler(std::function<void(const AppleEvent&)> handler) override {
        std::unique_lock held(lock_);
        quitHandler_ = std::move(handler); // this machine sends no Apple events
    }
    void activateIgnoringOtherApps() override {}
    void playSound(const std::string&) override {} // no sound output here
    void runModalAlert(const Alert& alert) override {
        // No window server to show it on: the user reads it on the terminal.
        std::fprintf(stderr, "%s\n%s\n", alert.messageText.c_str(), alert.informativeText.c_str());
    }
    void addExitHook(void (*hook)()) override { std::atexit(hook); }
    void ignoreSignal(int signal) override { std::signal(signal, SIG_IGN); }
    void terminateOnSignals(const std::vector<int>& signals, const std::string& appendPath,
                            const std::string& prefix) override {
        // Opened in advance, and never through a link (the log itself goes round any it finds).
        int descriptor =
            ::open(appendPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        signalLine.prefixLength = std::min(prefix.size(), sizeof signalLine.prefix);
        prefix.copy(signalLine.prefix, signalLine.prefixLength);
        signalLine.descriptor = descriptor;
        struct sigaction action {};
        action.sa_handler = terminateOnSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : signals)
            ::sigaction(signal, &action, nullptr);
    }

  protected:
    void exitProcess(int status) override {
        // Asked from the main loop's work (the usual way: a menu item, a timer, the quit event),
        // the loop is left first and the process ends from `runMainLoop`, outside every queue item.
        if (inMainLoop_ && isMainThread()) {
            if (!exitStatus_) exitStatus_ = status;
            RunLoop::main()->stop();
            return;
        }
        endProcess(status);
    }

    void runMainLoop() override {
        auto loop = RunLoop::main();
        inMainLoop_ = true;
        while (!exitStatus_)
            loop->run();
        inMainLoop_ = false;
        endProcess(*exitStatus_);
    }

  private:
    // Work still running on other threads would race the static destruction that `exit` starts
    // (a worker logging as the log's queue goes): delayed work fires no more, and work in flight
    // gets a short while to finish.
    [[noreturn]] static void endProcess(int status) {
        detail::currentWorld().timers->shutDown();
        detail::waitForWorkers(Clock::now() + kExitGrace);
        std::exit(status);
    }

    static constexpr Duration kExitGrace = seconds(2);

    Lock lock_;
    std::function<void(const AppleEvent&)> quitHandler_;
    // Main thread only.
    bool inMainLoop_ = false;
    std::optional<int> exitStatus_;
};

} // namespace

std::shared_ptr<Application> detail::makeApplication() {
    return std::make_shared<MachineApplication>();
}

std::vector<std::string> callStackSymbols() {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    std::vector<std::string> symbols;
    char** names = ::backtrace_symbols(frames, count);
    if (!names) return symbols;
    for (int index = 0; index < count; ++index)
        symbols.emplace_back(names[index]);
    std::free(names);
    return symbols;
}

} // namespace Platform
