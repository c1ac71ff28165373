#include "Kestrova/Services/Resume.hpp"

#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Application.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Process.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace Kestrova::Resume {

namespace {
// `exec`: the shell becomes the opener instead of waiting for it.
constexpr const char* kRelaunchScript = "sleep 1; exec /usr/bin/open -n \"$1\"";

// Set by the first restart of this process: every later one would start another copy of the program.
struct Restarting {
    bool started = false;
};
} // namespace

void startRelaunchCommand() {
    auto bundlePath = Platform::Bundle::main().bundlePath;
    // "sh" is the script's $0; the path is $1, taken literally whatever quotes or $(…) it holds.
    auto shell = Platform::Process::launch({"/bin/sh", {"-c", kRelaunchScript, "sh", bundlePath}});
    if (shell) shell->detach(); // reaped in the background; a failure to start is ignored
}

void restart(nlohmann::json state) {
    if (std::exchange(Platform::shared<Restarting>().started, true)) return;
    if (!state.is_object()) state = nlohmann::json::object();
    state["permissions"] = true;
    // Each set is on disk when it returns, before the process can end.
    Prefs::shared().set(Settings::resumeAfterRestart, std::move(state));
    startRelaunchCommand();
    Log::write("restarting to apply permissions");
    Platform::Queue::main()->asyncAfter(Platform::seconds(0.2), [] { Platform::application().terminate(); });
}

std::optional<nlohmann::json> take() {
    auto& prefs = Prefs::shared();
    auto saved = prefs[Settings::resumeAfterRestart];
    if (!saved) return std::nullopt;
    prefs.remove(Settings::resumeAfterRestart);
    return saved;
}

} // namespace Kestrova::Resume
