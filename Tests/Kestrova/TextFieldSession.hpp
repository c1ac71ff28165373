#pragma once
// A TextEdit-like editor in front with the product's tap running: what every scenario that types
// hardware keys into a field starts from. Settings a test changes are put back as it ends.

#include "SettingsStore.hpp"
#include "ShellWiring.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Types the keys one after the other on the hardware keyboard (\x1b is Esc) and lets everything
// settle.
inline void typeKeys(Platform::Sim::Simulation& sim, std::string_view typed) {
    for (char c : typed) {
        if (c == '\x1b')
            sim.keyboard.press(Platform::KeyCode::escape);
        else
            ASSERT_TRUE(sim.keyboard.type(std::string(1, c))) << c;
    }
    sim.settle();
}

struct TextFieldSession : testing::Test {
    Platform::Sim::Simulation sim;
    ShellWiring wiring; // after the world it plugs into
    Platform::Sim::Fixtures::TextEdit app;

    void SetUp() override {
        Platform::Files::remove(Kestrova::Log::url());
        app = Platform::Sim::Fixtures::textEdit(sim.desktop);
        Kestrova::Layout::rebuild();
        Kestrova::Engine::shared().start();
        sim.runFor(Platform::milliseconds(1));
    }
    void set(const std::string& key, nlohmann::json value) {
        Kestrova::Testing::settingsStore().set(key, std::move(value));
    }
    void start(Platform::Element element, const std::string& text, long long caret) {
        sim.desktop.focus(element);
        sim.desktop.setText(element, Platform::toUtf16(text), caret);
    }
    void keys(std::string_view typed) { typeKeys(sim, typed); }
    std::string text(Platform::Element element) { return Platform::toUtf8(sim.desktop.text(element)->value); }
    Platform::Range selection(Platform::Element element) { return sim.desktop.text(element)->selection(); }
};
