// Stand-ins for system tools this machine lacks, served by path through the world's process
// launcher: each call runs its handler on a thread of its own and answers like a finished
// program, with output and an exit status. The desktop's own tools (the key-mapping tool, and
// tools that are only recorded) are there from the start; a test may register more.

#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Thread.hpp"
#include "Platform/Time.hpp"

#include <atomic>

#include <utility>
#include <nlohmann/json.hpp>

namespace Platform::Sim {

namespace {

constexpr const char* kHidTool = "/usr/bin/hidutil";
constexpr const char* kPrivacyTool = "/usr/bin/tccutil";

// One run of a simulated tool. A tool receives its whole input as one string, so with piped input
// the run starts only when the input is closed or someone waits for it; without a pipe it starts
// in the constructor.
class ToolProcess final : public Process {
  public:
    ToolProcess(int pid, SimulatedTool tool, ToolInvocation invocation, bool pipedInput)
        : pid_(pid), pipedInput_(pipedInput) {
        // Shared with the tool's thread, which may still be running after this object is gone.
        state_ = std::make_shared<State>();
        state_->invocation = std::move(invocation);
        state_->tool = std::move(tool);
        if (!pipedInput_) start();
    }

    int pid() const override { return pid_; }
    bool isRunning() override {
        std::unique_lock held(state_->lock);
        // A piped process that has not started yet also counts as running.
        return !state_->finished;
    }
    // The tool is told and its run ends at once, as a signalled child does; whatever it finishes
    // later is dropped.
    void terminate() override { end(128 + 15); }
    // 128 plus the signal number is the shell's way to report a signalled child: 137 here, 143 for
    // terminate.
    void kill() override { end(128 + 9); }
    std::optional<int> waitFor(Duration timeout) override {
        // Waiting closes the input, since a tool that was never started could not finish and the
        // wait would just run out.
        if (pipedInput_ && !started_) closeInput();
        std::unique_lock held(state_->lock);
        if (!state_->changed.waitUntil(held, Clock::now() + timeout, [&] { return state_->finished; }))
            return std::nullopt;
        return state_->outcome.status;
    }
    void detach() override {}
    bool writeInput(std::string_view bytes) override {
        if (!pipedInput_ || started_) return false;
        // Needs no lock: the tool's thread does not exist until start(), and writes after that are
        // refused above.
        state_->invocation.input.append(bytes);
        return true;
    }
    void closeInput() override {
        if (pipedInput_ && !started_) start();
    }
    std::string readOutput(Duration timeout) override {
        // The result is ignored on purpose: after a timeout the output is still empty, and an
        // empty string is returned.
        waitFor(timeout);
        std::unique_lock held(state_->lock);
        // Moves the text out, so a second read returns nothing; the exit status stays and can be
        // asked for again.
        return std::exchange(state_->outcome.output, {});
    }
    std::string readErrorOutput(Duration timeout) override {
        waitFor(timeout);
        std::unique_lock held(state_->lock);
        return std::exchange(state_->outcome.errorOutput, {});
    }
    std::string readAvailableOutput() override {
        std::unique_lock held(state_->lock);
        // Neither waits nor starts the tool. Output arrives in one piece at the end, so until then
        // there is nothing to hand over.
        return state_->finished ? std::exchange(state_->outcome.output, {}) : std::string{};
    }
    void readOutputs(Duration timeout, std::string& output, std::string& errorOutput) override {
        output = readOutput(timeout);
        // The first read has already waited, so a zero timeout keeps the whole call within one
        // timeout and not two.
        errorOutput = readErrorOutput(Duration::zero());
    }

  private:
    struct State {
        Lock lock;
        Condition changed;
        ToolInvocation invocation;
        SimulatedTool tool;
        ToolOutcome outcome;
        bool finished = false;
        // Atomic because the tool's thread polls it through `killed` without taking the lock.
        std::atomic<bool> killed = false;
    };
    void start() {
        started_ = true;
        auto state = state_;
        // The function is stored inside the state itself; a strong pointer would be a cycle and
        // the state would never be freed.
        std::weak_ptr<State> weak = state;
        state->invocation.killed = [weak] {
            auto alive = weak.lock();
            return !alive || alive->killed.load();
        };
        startThread("tool", [state] {
            // Runs without the lock, so isRunning, end and timed waits work while the tool is
            // busy.
            auto outcome = state->tool(state->invocation);
            std::unique_lock held(state->lock);
            // Whoever finishes first decides the outcome: after a kill, the tool's late result is
            // dropped here.
            if (state->finished) return;
            state->outcome = std::move(outcome);
            state->finished = true;
            state->changed.notifyAll();
        });
    }
    void end(int status) {
        std::unique_lock held(state_->lock);
        // A signal that comes after the tool finished changes nothing, so its real status and
        // output survive.
        if (state_->finished) return;
        state_->killed = true;
        state_->outcome = {status, {}, {}};
        state_->finished = true;
        state_->changed.notifyAll();
    }

    int pid_;
    bool pipedInput_;
    bool started_ = false;
    std::shared_ptr<State> state_;
};


class SimLauncher final : public ProcessLauncher {
  public:
    explicit SimLauncher(std::shared_ptr<Desktop::Model> model) : model_(std::move(model)) {}

    std::shared_ptr<Process> launch(const ProcessSpec& spec) override {
        // Asked first and without the model's lock; the registered tools are consulted only if it
        // returns nothing.
        if (auto served = launchServed(model_, spec)) return served;
        SimulatedTool tool;
        int pid;
        {
            std::unique_lock held(model_->lock);
            auto found = model_->tools.find(spec.path);
            // A path no tool is registered for gives null; nothing falls through to a real program
            // here.
            if (found == model_->tools.end()) return nullptr;
            // Copied so that it can run without the lock, and so that registering another tool for
            // the path leaves this run alone.
            tool = found->second;
            pid = model_->nextToolPid++;
        }
        return std::make_shared<ToolProcess>(pid, std::move(tool), ToolInvocation{spec.arguments, {}},
                                             spec.input == Stream::Pipe);
    }

    // Lets a scenario make a launch fail up front, as when the file is not there. The `missing`
    // setting exists for the two tools named here.
    bool refuses(const ProcessSpec& spec, std::string& error) override {
        if (refusesOwnExecutable(model_, spec, error)) return true;
        std::unique_lock held(model_->lock);
        bool missing = (spec.path == kHidTool && model_->hidTool.missing) ||
                       (spec.path == kPrivacyTool && model_->privacyTool.missing);
        if (!missing) return false;
        error = "could not launch " + spec.path + ": No such file or directory";
        return true;
    }

  private:
    std::shared_ptr<Desktop::Model> model_;
};

// The HID tool: "property --set <json>" with a UserKeyMapping replaces the system key mapping.
// It acts once its latency has passed, unless it was killed meanwhile; runs that overlap finish
// in the order their latencies end, as separate processes do.
ToolOutcome hidutil(const std::shared_ptr<Desktop::Model>& model, const ToolInvocation& call) {
    std::string joined;
    for (auto& argument : call.arguments)
        joined += (joined.empty() ? "" : " ") + argument;
    Duration latency;
    {
        std::unique_lock held(model->lock);
        // Logged before the wait, so a run killed during its latency appears in toolCalls but not
        // in hidRuns.
        model->toolCalls.push_back(std::string(kHidTool) + " " + joined);
        latency = model->hidTool.latency;
    }
    // Sleeps without the lock; otherwise overlapping runs would wait for one another and the whole
    // desktop would stall.
    if (latency > Duration::zero()) sleepFor(latency);
    if (call.killed()) return {128 + 9, {}, {}};
    std::unique_lock held(model->lock);
    std::string mappingText = call.arguments.size() == 3 ? call.arguments[2] : joined;
    // Records the run together with its status. It must be called with the lock held, as it is on
    // each return below.
    auto finish = [&](ToolOutcome outcome) {
        model->hidRuns.push_back({mappingText, outcome.status});
        return outcome;
    };
    // A status set by the scenario wins before the arguments are looked at, and the key mapping
    // stays as it was.
    if (model->hidTool.status != 0) return finish({model->hidTool.status, {}, "simulated failure\n"});
    // Other commands succeed and change nothing.
    if (call.arguments.size() != 3 || call.arguments[0] != "property" || call.arguments[1] != "--set")
        return finish({0, {}, {}});
    // Exceptions are switched off, so bad JSON comes back as a discarded value and turns into
    // status 1.
    auto parsed = nlohmann::json::parse(call.arguments[2], nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return finish({1, {}, "invalid property\n"});
    auto mapping = parsed.find("UserKeyMapping");
    if (mapping == parsed.end() || !mapping->is_array()) return finish({0, {}, {}});
    // The new list replaces the old one as a whole, so an empty array removes the mapping
    // altogether.
    model->keyMapping.clear();
    for (auto& entry : *mapping) {
        auto source = entry.value("HIDKeyboardModifierMappingSrc", 0ULL);
        auto target = entry.value("HIDKeyboardModifierMappingDst", 0ULL);
        // Only the low 32 bits are kept: 0x700000039 becomes 0x39. If two entries share a source,
        // the later one wins.
        model->keyMapping[static_cast<std::uint32_t>(source & 0xFFFFFFFF)] =
            static_cast<std::uint32_t>(target & 0xFFFFFFFF);
    }
    return finish({0, {}, {}});
}

// The privacy database's tool: "reset <service> <identifier>" takes that service's grant away from
// the program when the identifier is its main bundle's, once the latency has passed.
ToolOutcome tccutil(const std::shared_ptr<Desktop::Model>& model, const ToolInvocation& call) {
    std::string line = kPrivacyTool;
    for (auto& argument : call.arguments)
        line += " " + argument;
    Duration latency;
    {
        std::unique_lock held(model->lock);
        model->toolCalls.push_back(line);
        latency = model->privacyTool.latency;
    }
    if (latency > Duration::zero()) sleepFor(latency);
    if (call.killed()) return {128 + 9, {}, {}};
    // Read before the lock is taken, so the lookup of the main bundle happens outside it.
    auto own = Bundle::main().bundleIdentifier;
    std::unique_lock held(model->lock);
    if (model->privacyTool.status != 0) return {model->privacyTool.status, {}, "simulated failure\n"};
    if (call.arguments.size() != 3 || call.arguments[0] != "reset")
        return {64, {}, "usage: tccutil reset SERVICE [BUNDLE_ID]\n"};
    // Resetting another program succeeds but has no effect here, and the same goes for a service
    // not named below.
    if (!own || call.arguments[2] != *own) return {0, {}, {}};
    if (call.arguments[1] == "Accessibility") model->permissions.accessibility = false;
    if (call.arguments[1] == "ListenEvent") model->permissions.listenEvents = false;
    return {0, {}, {}};
}

// The shell is among them: a scenario never starts the machine's own.
const char* recordedTools[] = {"/usr/bin/open", "/usr/sbin/diskutil", "/bin/sh"};

} // namespace

// Registers the desktop's own tools in the model and returns the launcher that serves them.
// Registration happens here, so a tool the scenario puts under one of these paths earlier would be
// overwritten.
std::shared_ptr<ProcessLauncher> makeLauncher(std::shared_ptr<Desktop::Model> model) {
    std::unique_lock held(model->lock);
    // The handlers are stored in the model, so they hold it weakly; a strong pointer would keep
    // the model alive forever. A run that outlives the desktop ends with status 1.
    std::weak_ptr<Desktop::Model> weak = model;
    model->tools[kHidTool] = [weak](const ToolInvocation& call) {
        auto desk = weak.lock();
        return desk ? hidutil(desk, call) : ToolOutcome{1, {}, {}};
    };
    model->tools[kPrivacyTool] = [weak](const ToolInvocation& call) {
        auto desk = weak.lock();
        return desk ? tccutil(desk, call) : ToolOutcome{1, {}, {}};
    };
    for (auto* path : recordedTools) {
        std::string tool = path;
        model->tools[tool] = [weak, tool](const ToolInvocation& call) {
            std::string line = tool;
            for (auto& argument : call.arguments)
                line += " " + argument;
            auto desk = weak.lock();
            if (!desk) return ToolOutcome{1, {}, {}};
            // Does not clash with `held` outside: the handler runs later, on the tool's own
            // thread, and the launcher has let go of the lock by then.
            std::unique_lock inner(desk->lock);
            desk->toolCalls.push_back(line);
            return ToolOutcome{0, {}, {}};
        };
    }
    // Released while `model` still points at the desktop, as the lock lives inside it and the
    // pointer is moved away next.
    held.unlock();
    return std::make_shared<SimLauncher>(std::move(model));
}

} // namespace Platform::Sim
