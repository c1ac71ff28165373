#pragma once
// The onboarding window as the user meets it: the agent's tap running, a TextEdit-like
// application behind, the window shown by its controller, and hardware keys into it.

#include "PaneTestSupport.hpp"

#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/UI/Onboarding/OnboardingRoot.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Utf.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Kestrova::Testing {

inline constexpr const char* kAppText = "Dear diary";

struct OnboardingScenario : DrawingScenario {
    OnboardingController& controller = OnboardingController::shared();
    Platform::Sim::Fixtures::TextEdit app;
    long long pasteboardCount = 0;

    OnboardingScenario() {
        Platform::Appearance::change(Platform::Appearance::Mode::Dark);
        Engine::shared().start();
        app = Platform::Sim::Fixtures::textEdit(sim.desktop, kAppText);
        sim.desktop.activate(app.pid);
        Platform::generalPasteboard().setString("clipboard");
        pasteboardCount = Platform::generalPasteboard().changeCount();
        settle();
    }
    ~OnboardingScenario() override { controller.close(); }

    void settle(Platform::Duration time = Platform::milliseconds(50)) { sim.runFor(time); }
    void show(std::optional<nlohmann::json> resume) {
        controller.show(std::move(resume));
        settle();
    }
    OnboardingModel& model() { return *controller.model; }
    UI::OnboardingRoot& root() {
        return *dynamic_cast<UI::OnboardingRoot*>(UI::contentWidget(*controller.window));
    }
    UI::StepsView& steps() { return *root().steps(); }
    // The current page's view of that type, if it shows one.
    // (Our views carry no meta-object of their own, so they are told apart by their C++ type.)
    template <class View> View* page() {
        for (auto* widget : root().findChildren<QWidget*>())
            if (auto* view = dynamic_cast<View*>(widget)) return view;
        return nullptr;
    }
    void type(const std::string& text) {
        sim.keyboard.type(text);
        settle();
    }
    void chord(std::initializer_list<Platform::Sim::ModifierKey> modifiers, std::uint16_t code) {
        sim.keyboard.chord(modifiers, code);
        settle();
    }
    void press(std::uint16_t code) {
        sim.keyboard.press(code);
        settle();
    }
    // The application behind: its text, the keys it got and the pasteboard, as before the onboarding.
    void expectAppUntouched() {
        EXPECT_EQ(Platform::toUtf8(sim.desktop.text(app.textArea)->value), kAppText);
        for (auto& delivered : sim.desktop.delivered())
            EXPECT_NE(delivered.pid, app.pid) << "a key reached the application behind";
        EXPECT_EQ(Platform::generalPasteboard().string(), "clipboard");
        EXPECT_EQ(Platform::generalPasteboard().changeCount(), pasteboardCount);
    }
    void withMovie(Platform::Duration length) {
        sim.desktop.addBundleResource("Kestrova-intro", "mp4", "movie");
        auto path = *Platform::Bundle::main().resource("Kestrova-intro", "mp4");
        Platform::MovieFrame still{16, 9, std::vector<std::uint8_t>(16 * 9 * 4, 0)};
        for (size_t pixel = 0; pixel < still.rgba.size(); pixel += 4) {
            still.rgba[pixel] = static_cast<std::uint8_t>(40 + pixel % 64);
            still.rgba[pixel + 1] = 60;
            still.rgba[pixel + 2] = 140;
            still.rgba[pixel + 3] = 255;
        }
        sim.desktop.addMovie(path, {length, still, true});
    }
    // What is written, not what is registered.
    static std::optional<std::string> stored(const char* key) {
        auto written = Platform::Defaults::standard().persistentValues();
        if (!written.contains(key)) return std::nullopt;
        return written[key].dump();
    }
};

} // namespace Kestrova::Testing
