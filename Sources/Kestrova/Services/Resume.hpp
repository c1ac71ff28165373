#pragma once
// Restart and resume: a new grant often becomes usable only in a new process, so the program
// restarts itself on request and carries a small state across to the next launch.

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace Kestrova::Resume {

// The state waits for the next launch in the `resumeAfterRestart` setting.

// Main thread. Saves `state` plus "permissions" = true, starts a new instance a second later and
// terminates this one 0.2 s from now. Only the first call of a process restarts; later ones do nothing.
void restart(nlohmann::json state);
// Main thread. The saved state, removed by this call; absent when none (or no dictionary) was saved.
std::optional<nlohmann::json> take();

// Starts, without waiting for it, a shell that waits a second and then opens the main bundle as
// a new instance. The path reaches the shell as its own argument, never inside the script.
void startRelaunchCommand();

} // namespace Kestrova::Resume
