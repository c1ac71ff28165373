/*
 * Connects modules that know each other only through interfaces: the self-test, usage recording,
 * the menu bar indicator and the lab engine each receive their way to the real objects here. What
 * is handed over are functions or a thin agent that look up the shared object on use, so plugging
 * in does not itself fetch the engine, the analytics or the status menu.
 */
#include "Kestrova/Shell/Wiring.hpp"

#include "Kestrova/Indicator/MenuBarIndicator.hpp"
#include "Kestrova/LiveLab/LabEngine.hpp"
#include "Kestrova/Services/Analytics.hpp"
#include "Kestrova/Shell/StatusMenu.hpp"
#include "Kestrova/Click/ClickMode.hpp"
#include "Kestrova/Scroll/ScrollMode.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/Usage.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Components.hpp"

namespace Kestrova::Wiring {

namespace {

// The self-test's way into the world's engine, asked for only as a run needs it.
class EngineAgent final : public SelfTestAgent {
  public:
    // The engine is looked up again in each method rather than stored, so the agent holds no
    // reference that could outlive it.
    bool running() override { return Engine::shared().running(); }
    void start() override { Engine::shared().start(); }
    void resetVim() override { Engine::shared().vim().resetForTesting(); }
    std::vector<std::pair<std::string, std::string>> clickLabels() override {
        return Engine::shared().click().debugLabels();
    }
    bool scrollActive() override { return Engine::shared().scroll().active; }
    void leaveModes() override {
        auto& engine = Engine::shared();
        // Each mode is left only if it is on, so calling this with both off changes nothing.
        if (engine.click().active) engine.click().deactivate();
        if (engine.scroll().active) engine.scroll().deactivate();
    }
};

} // namespace

void plugIn() {
    SelfTest::plugIn(std::make_shared<EngineAgent>());
    Usage::install([] { return std::static_pointer_cast<Usage::Recorder>(Analytics::sharedPointer()); });
    MenuBarIndicator::install(
        [] { return std::static_pointer_cast<MenuBarIndicator>(StatusMenu::sharedPointer()); });
    // Asking whether the tap runs starts no engine.
    LabEngine::install({[] {
                            // Looks for an engine already made, where shared() would make one;
                            // with none there the answer is false.
                            auto engine = Platform::existing<Engine>();
                            return engine && engine->running();
                        },
                        []() -> VimController& { return Engine::shared().vim(); },
                        []() -> ClickMode& { return Engine::shared().click(); },
                        []() -> ScrollMode& { return Engine::shared().scroll(); }});
}

} // namespace Kestrova::Wiring
