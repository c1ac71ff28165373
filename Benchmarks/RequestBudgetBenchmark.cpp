// The request budget of a key per editor family and key kind, from the simulated desktop's request
// record, beside the key's time and the time of the same accessibility reads asked alone: the
// difference is our share of the key. The applications answer at once, so the times are CPU.
#include "RequestBudgetBenchmark.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Components.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;

namespace {

using Wall = std::chrono::steady_clock;

KeyInput letterKey(char c) {
    static const std::pair<char, std::uint16_t> codes[] = {{'h', KeyCode::h}, {'l', KeyCode::l}, {'x', KeyCode::x},
                                                           {'P', KeyCode::p}, {'a', KeyCode::a}, {'b', KeyCode::b},
                                                           {'i', KeyCode::i}};
    std::uint16_t code = 0;
    for (auto& [character, keyCode] : codes)
        if (character == c) code = keyCode;
    std::string text(1, c);
    return KeyInput(code, c == 'P' ? Platform::EventFlags::shift : 0, text, text);
}

KeyInput escKey() {
    return KeyInput(KeyCode::escape, 0, "\x1b", "\x1b");
}

// Asks the recorded reads again, alone, on the element, and answers how long that took.
double readsAlone(Desktop& desktop, Platform::Element element, const std::vector<RequestRecord>& record) {
    auto& ax = Platform::accessibility();
    (void)desktop;
    auto started = Wall::now();
    for (auto& request : record) {
        if (request.kind != AttributeAccess::Read || request.attribute == "other") continue;
        Platform::AXValue value;
        if (request.attribute.find(',') == std::string::npos) {
            ax.copyAttribute(element, request.attribute, value);
            continue;
        }
        std::vector<std::string> names;
        for (std::size_t at = 0; at <= request.attribute.size();) {
            auto comma = request.attribute.find(',', at);
            if (comma == std::string::npos) comma = request.attribute.size();
            names.push_back(request.attribute.substr(at, comma - at));
            at = comma + 1;
        }
        std::vector<Platform::AXValue> values;
        ax.copyMultipleAttributeValues(element, names, values);
    }
    return std::chrono::duration<double, std::milli>(Wall::now() - started).count();
}

struct Measured {
    double requests = 0, keyMs = 0, readsMs = 0;
};

// Runs `keys` (a cycle that leaves the field as it found it) `rounds` times; per key.
Measured measure(Simulation& sim, VimController& controller, Platform::Element element,
                 const std::vector<KeyInput>& keys, int rounds) {
    Measured out;
    double readTime = 0, keyTime = 0;
    long long requests = 0;
    for (int round = 0; round < rounds; ++round)
        for (auto& key : keys) {
            sim.desktop.clearRequestRecord();
            auto started = Wall::now();
            bool consumed = controller.handle(key);
            keyTime += std::chrono::duration<double, std::milli>(Wall::now() - started).count();
            auto record = sim.desktop.requestRecord();
            if (!consumed) {
                // No tap runs here: the application gets the key it was left, and types it.
                for (bool down : {true, false}) {
                    auto event = Platform::Event::keyboard(key.keyCode, down);
                    event.setUnicodeString(Platform::toUtf16(key.characters));
                    Platform::events().post(Platform::TapLocation::Session, event);
                }
                sim.runFor(Platform::milliseconds(1));
            }
            requests += static_cast<long long>(record.size());
            readTime += readsAlone(sim.desktop, element, record);
        }
    double n = static_cast<double>(rounds) * static_cast<double>(keys.size());
    out.requests = static_cast<double>(requests) / n;
    out.keyMs = keyTime / n;
    out.readsMs = readTime / n;
    return out;
}

std::string prose(std::size_t characters) {
    static const std::string line = "The quick brown fox \U0001F98A jumps over the lazy dog and runs.\n";
    std::string out;
    std::size_t count = 0;
    KsVim::Text unit(line);
    while (count + unit.size() <= characters) {
        out += line;
        count += unit.size();
    }
    out.append(characters - count, 'x');
    return out;
}

ApplicationKnobs instant() {
    ApplicationKnobs knobs;
    knobs.accessibilityLatency = Platform::Duration::zero();
    knobs.keyLatency = Platform::Duration::zero();
    return knobs;
}

struct Family {
    const char* name;
    std::function<Platform::Element(Desktop&, const std::string&)> open;
};

void printRow(const char* family, const char* size, const char* kind, const Measured& m) {
    std::printf("%-14s %-6s %-14s %8.1f %10.3f %10.3f %10.3f\n", family, size, kind, m.requests, m.keyMs, m.readsMs,
                m.keyMs - m.readsMs);
}

} // namespace

void printRequestBudgets() {
    const Family families[] = {
        {"native",
         [](Desktop& desktop, const std::string& text) {
             auto app = Fixtures::textEdit(desktop, "", instant());
             desktop.focus(app.textArea);
             desktop.setText(app.textArea, Platform::toUtf16(text), 0);
             return app.textArea;
         }},
        {"rich editor", [](Desktop& desktop, const std::string& text) {
             return Fixtures::chromiumEditor(desktop, text, instant()).editor;
         }},
        {"Mail body",
         [](Desktop& desktop, const std::string& text) {
             auto mail = Fixtures::mailCompose(desktop, text, instant());
             desktop.focus(mail.body);
             return mail.body;
         }},
    };
    struct Size {
        const char* name;
        std::size_t characters;
        bool nativeOnly;
    };
    const Size sizes[] = {{"2para", 0, false}, {"100k", 100'000, true}, {"1M", 1'000'000, true}};
    std::printf("\nRequests and time per key (ms); the application answers at once\n");
    std::printf("%-14s %-6s %-14s %8s %10s %10s %10s\n", "family", "size", "key", "requests", "key", "reads",
                "our share");
    for (auto& family : families)
        for (auto& size : sizes) {
            if (size.nativeOnly && std::string(family.name) != "native") continue;
            Simulation sim;
            auto text = size.characters ? prose(size.characters) : std::string("one two three\nfour five six");
            auto element = family.open(sim.desktop, text);
            Layout::rebuild();
            auto controller = std::make_shared<VimController>();
            int rounds = size.characters >= 1'000'000 ? 5 : 20;
            // The first letter brings the field in; the ones after it are steady state.
            measure(sim, *controller, element, {letterKey('a')}, 1);
            auto insert = measure(sim, *controller, element, {letterKey('b'), letterKey('a')}, rounds);
            // Esc after typing, then back to Insert mode with one letter typed.
            Measured escs;
            for (int round = 0; round < rounds; ++round) {
                auto one = measure(sim, *controller, element, {escKey()}, 1);
                escs.requests += one.requests / rounds;
                escs.keyMs += one.keyMs / rounds;
                escs.readsMs += one.readsMs / rounds;
                measure(sim, *controller, element, {letterKey('i'), letterKey('a')}, 1);
            }
            measure(sim, *controller, element, {escKey()}, 1);
            measure(sim, *controller, element, {letterKey('h'), letterKey('x'), letterKey('P')}, 1);
            auto motion = measure(sim, *controller, element, {letterKey('l'), letterKey('h')}, rounds);
            auto edit = measure(sim, *controller, element, {letterKey('x'), letterKey('P')}, rounds);
            printRow(family.name, size.name, "motion", motion);
            printRow(family.name, size.name, "edit", edit);
            printRow(family.name, size.name, "Insert letter", insert);
            printRow(family.name, size.name, "Esc", escs);
        }
    std::printf("\n");
}
