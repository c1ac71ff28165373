#pragma once
// Whether Vim mode serves the frontmost application at all, before any field of it is looked at.
// The key gate, the focus watcher and the focus monitor ask the same question in one place.

#include "Kestrova/Support/TextStrategy.hpp"
#include "Platform/Workspace.hpp"

#include <array>
#include <string_view>

namespace Kestrova {

enum class Served { yes, vimOff, ownApp, securityUI, ignored, strategyOff };

// Bundles whose keys are never touched: the login window, the screen saver, security prompts.
inline constexpr std::array<std::string_view, 4> neverHandled = {
    "com.apple.loginwindow", "com.apple.ScreenSaver.Engine", "com.apple.SecurityAgent",
    "com.apple.coreservices.uiagent"};

// In this order: Vim mode switched off, this process itself (by pid: another process of our bundle,
// the self-test's host, is served), the system's security surfaces, an
// application the user set aside, one whose text strategy is off. An application without a bundle
// identifier is served by the automatic strategy.
Served served(const Platform::RunningApplication& front);

} // namespace Kestrova
