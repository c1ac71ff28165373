// Programs of our own served in process (the test host): a launch a matcher takes runs the
// program's entry on a simulated thread, with its standard input and output as pipes in virtual
// time, behind the same `Process` handle a real child has. A launch of our own executable that
// nothing serves is refused: run for real, it would be the test binary running its own suite.
// Also the program's own standard streams, which a scenario feeds and reads.

#include "Platform/Sim/BytePipe.hpp"
#include "Platform/Sim/DesktopModel.hpp"

#include "Platform/Bundle.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/Thread.hpp"

#include <filesystem>

namespace Platform::Sim {

namespace {

constexpr int kTerminated = 128 + 15, kKilled = 128 + 9;

class ServedProcess final : public Process {
  public:
    struct State {
        Lock lock;
        Condition changed;
        int pid = 0;
        bool hasApplication = false;
        std::optional<int> status;
        std::shared_ptr<BytePipe> input = std::make_shared<BytePipe>();
        std::shared_ptr<BytePipe> output = std::make_shared<BytePipe>();
        std::weak_ptr<Desktop::Model> model;
    };

    explicit ServedProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // The one way a served program ends: by its own exit, or a signal from the launcher.
    static void end(const std::shared_ptr<State>& state, int status) {
        std::optional<int> application;
        {
            std::unique_lock held(state->lock);
            if (state->status) return;
            state->status = status;
            if (state->hasApplication) application = state->pid;
            state->changed.notifyAll();
        }
        state->input->closeReading();
        state->output->closeWriting();
        if (auto model = state->model.lock(); model && application) terminateApp(model, *application);
    }

    int pid() const override {
        std::unique_lock held(state_->lock);
        return state_->pid;
    }
    bool isRunning() override {
        std::unique_lock held(state_->lock);
        return !state_->status;
    }
    void terminate() override { end(state_, kTerminated); }
    void kill() override { end(state_, kKilled); }
    std::optional<int> waitFor(Duration timeout) override {
        std::unique_lock held(state_->lock);
        if (!state_->changed.waitUntil(held, Clock::now() + timeout,
                                       [&] { return state_->status.has_value(); }))
            return std::nullopt;
        return state_->status;
    }
    void detach() override {} // nothing is left to reap
    bool writeInput(std::string_view bytes) override {
        if (!isRunning()) return false;
        return state_->input->write(bytes, inputWriteBound);
    }
    void closeInput() override { state_->input->closeWriting(); }
    std::string readOutput(Duration timeout) override { return state_->output->readUntilEnd(timeout); }
    std::string readErrorOutput(Duration) override { return {}; } // a served program's errors go nowhere
    std::string readAvailableOutput() override { return state_->output->readAvailable(); }
    void readOutputs(Duration timeout, std::string& output, std::string& errorOutput) override {
        output = readOutput(timeout);
        errorOutput.clear();
    }

  private:
    std::shared_ptr<State> state_;
};

// The program's own standard streams in a scenario: input fed by the scenario, output recorded.
class ScenarioStreams final : public StandardStreams {
  public:
    std::string read() override { return input.read(); }
    bool write(std::string_view bytes) override {
        std::unique_lock held(lock);
        written.append(bytes);
        return true;
    }
    void flush() override {}
    BytePipe input{1 << 30}; // the scenario never waits to feed it
    Lock lock;
    std::string written;
};

std::string canonical(const std::string& path) {
    std::error_code ignored;
    auto resolved = std::filesystem::weakly_canonical(path, ignored);
    return ignored ? path : resolved.string();
}

// The first matcher that takes the launch; matchers run without the desktop's lock (they may
// ask the world's bundle).
ServedEntry servedEntry(Desktop::Model& model, const ProcessSpec& spec) {
    std::vector<std::pair<ServedMatcher, ServedEntry>> served;
    {
        std::unique_lock held(model.lock);
        served = model.served;
    }
    for (auto& [matches, entry] : served)
        if (matches(spec)) return entry;
    return {};
}

} // namespace

std::shared_ptr<Process> launchServed(const std::shared_ptr<Desktop::Model>& model, const ProcessSpec& spec) {
    auto entry = servedEntry(*model, spec);
    if (!entry) return nullptr;
    auto state = std::make_shared<ServedProcess::State>();
    {
        std::unique_lock held(model->lock);
        state->pid = model->nextToolPid++;
    }
    state->model = model;
    ServedLaunch launch{spec, {}, {}, {}, {}};
    // The program reads what the launcher writes and writes what it reads.
    launch.streams = std::make_shared<PipeStreams>(state->input, state->output);
    std::weak_ptr<ServedProcess::State> weak = state;
    launch.runsAs = [weak](int pid) {
        auto alive = weak.lock();
        if (!alive) return;
        std::unique_lock held(alive->lock);
        alive->pid = pid;
        alive->hasApplication = true;
    };
    launch.exit = [weak](int status) {
        if (auto alive = weak.lock()) ServedProcess::end(alive, status);
    };
    launch.ended = [weak] {
        auto alive = weak.lock();
        if (!alive) return true;
        std::unique_lock held(alive->lock);
        return alive->status.has_value();
    };
    auto name = std::filesystem::path(spec.path).filename().string();
    startThread("served." + name, [entry, launch] { entry(launch); });
    return std::make_shared<ServedProcess>(state);
}

bool refusesOwnExecutable(const std::shared_ptr<Desktop::Model>& model, const ProcessSpec& spec,
                          std::string& error) {
    if (servedEntry(*model, spec)) return false;
    std::vector<std::string> own;
    if (auto executable = Bundle::main().executablePath) own.push_back(*executable);
    if (auto arguments = ProcessInfo::current().arguments; !arguments.empty())
        own.push_back(arguments.front());
    own.push_back("/proc/self/exe");
    auto path = canonical(spec.path);
    for (auto& candidate : own) {
        if (candidate != spec.path && canonical(candidate) != path) continue;
        error = "could not launch " + spec.path + ": the program's own executable is not served here";
        return true;
    }
    return false;
}

void Desktop::serveProgram(ServedMatcher matches, ServedEntry entry) {
    std::unique_lock held(model_->lock);
    model_->served.emplace_back(std::move(matches), std::move(entry));
}

namespace {
ScenarioStreams* scenarioStreams(Desktop::Model& model) {
    std::unique_lock held(model.lock);
    return static_cast<ScenarioStreams*>(model.ownStreams.get());
}
} // namespace

std::shared_ptr<StandardStreams> makeScenarioStreams() {
    return std::make_shared<ScenarioStreams>();
}

void Desktop::feedStandardInput(std::string_view bytes) {
    if (auto* streams = scenarioStreams(*model_)) streams->input.write(bytes, Duration::zero());
}

void Desktop::endStandardInput() {
    if (auto* streams = scenarioStreams(*model_)) streams->input.closeWriting();
}

std::string Desktop::standardOutput() {
    auto* streams = scenarioStreams(*model_);
    if (!streams) return {};
    std::unique_lock held(streams->lock);
    return streams->written;
}

std::shared_ptr<Queue> Desktop::applicationQueue(int pid) {
    std::shared_ptr<RunLoop> loop;
    {
        std::unique_lock held(model_->lock);
        auto* app = model_->app(pid);
        if (!app) return nullptr;
        loop = app->loop;
    }
    return Queue::onRunLoop(std::move(loop), "app." + std::to_string(pid));
}

void Desktop::clearUndo(Element element) {
    std::unique_lock held(model_->lock);
    auto* node = model_->node(element.id);
    if (!node) return;
    node->undo.clear();
    node->redo.clear();
    node->typing = false;
}

} // namespace Platform::Sim
