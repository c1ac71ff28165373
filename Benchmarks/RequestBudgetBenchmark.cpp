// The request budget of a key per editor family and key kind, from the simulated desktop's request
// record, beside the key's time, the time of the same accessibility reads asked alone, and the time
// the application spent answering all of the key's requests (reads and writes, a large field's
// edit included): the key's time less the application's is our share. The applications answer at
// once, so the times are CPU.
#include "RequestBudgetBenchmark.hpp"

#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/VimMode/VimController.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Components.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/Fixtures.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Utf.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Kestrova;
using namespace Platform::Sim;
namespace KeyCode = Platform::KeyCode;

namespace {

using Wall = std::chrono::steady_clock;

// The simulated desktop's accessibility, timed: how long the application took over each request.
class TimedAccessibility : public Platform::Accessibility {
  public:
    explicit TimedAccessibility(std::shared_ptr<Platform::Accessibility> inner) : inner_(std::move(inner)) {}
    // Reading also empties the counter, so each call answers the time since the previous one.
    // measure() relies on this to keep one key's requests apart from the next, and throws away the
    // answer where the time is not the key's.
    double takeMs() {
        auto out = ms_;
        ms_ = 0;
        return out;
    }
    // These three are passed on untimed, as are the messaging timeout and the marker range
    // functions below; their time stays in the key's own share.
    bool isProcessTrusted() override { return inner_->isProcessTrusted(); }
    Platform::Element systemWide() override { return inner_->systemWide(); }
    Platform::Element application(int pid) override { return inner_->application(pid); }
    Platform::AXError pid(Platform::Element e, int& pid) override {
        return timed([&] { return inner_->pid(e, pid); });
    }
    Platform::AXError copyAttribute(Platform::Element e, std::string_view a, Platform::AXValue& v) override {
        return timed([&] { return inner_->copyAttribute(e, a, v); });
    }
    Platform::AXError copyMultipleAttributeValues(Platform::Element e, const std::vector<std::string>& a,
                                                  std::vector<Platform::AXValue>& v) override {
        return timed([&] { return inner_->copyMultipleAttributeValues(e, a, v); });
    }
    Platform::AXError copyAttributeNames(Platform::Element e, std::vector<std::string>& n) override {
        return timed([&] { return inner_->copyAttributeNames(e, n); });
    }
    Platform::AXError isAttributeSettable(Platform::Element e, std::string_view a, bool& s) override {
        return timed([&] { return inner_->isAttributeSettable(e, a, s); });
    }
    Platform::AXError setAttribute(Platform::Element e, std::string_view a,
                                   const Platform::AXValue& v) override {
        return timed([&] { return inner_->setAttribute(e, a, v); });
    }
    Platform::AXError copyParameterizedAttribute(Platform::Element e, std::string_view a,
                                                 const Platform::AXValue& p, Platform::AXValue& v) override {
        return timed([&] { return inner_->copyParameterizedAttribute(e, a, p, v); });
    }
    Platform::AXError copyParameterizedAttributeNames(Platform::Element e,
                                                      std::vector<std::string>& n) override {
        return timed([&] { return inner_->copyParameterizedAttributeNames(e, n); });
    }
    Platform::AXError copyActionNames(Platform::Element e, std::vector<std::string>& n) override {
        return timed([&] { return inner_->copyActionNames(e, n); });
    }
    Platform::AXError performAction(Platform::Element e, std::string_view a) override {
        return timed([&] { return inner_->performAction(e, a); });
    }
    Platform::AXError setMessagingTimeout(Platform::Element e, double s) override {
        return inner_->setMessagingTimeout(e, s);
    }
    Platform::AXError elementAtPosition(Platform::Element a, Platform::Point p,
                                        Platform::Element& e) override {
        return timed([&] { return inner_->elementAtPosition(a, p, e); });
    }
    bool markerRangeFunctionsAvailable() override { return inner_->markerRangeFunctionsAvailable(); }
    std::optional<Platform::TextMarker> markerRangeStart(const Platform::TextMarkerRange& r) override {
        return inner_->markerRangeStart(r);
    }
    std::optional<Platform::TextMarker> markerRangeEnd(const Platform::TextMarkerRange& r) override {
        return inner_->markerRangeEnd(r);
    }

  private:
    // Runs the request at once, so the callers' lambdas may capture their arguments by reference,
    // and hands the answer back unchanged. The time is added whether the request succeeded or
    // failed.
    template <class F> Platform::AXError timed(F&& f) {
        auto started = Wall::now();
        auto answer = f();
        ms_ += std::chrono::duration<double, std::milli>(Wall::now() - started).count();
        return answer;
    }
    std::shared_ptr<Platform::Accessibility> inner_;
    // Milliseconds since the last takeMs(). It has no lock, so requests are expected on one
    // thread.
    double ms_ = 0;
};

// Puts the timed accessibility in front of the desktop's own (the desktop outlives it).
std::shared_ptr<TimedAccessibility> timeRequests(Desktop& desktop) {
    // A shared pointer with an empty owner: it points at the model but never deletes it, because
    // the desktop owns it. It must not be used once that desktop is gone.
    auto model = std::shared_ptr<Desktop::Model>(std::shared_ptr<void>{}, &desktop.model());
    // Wraps a newly made accessibility rather than the installed one, so timers do not stack up
    // when this is called for one simulation after another.
    auto timed = std::make_shared<TimedAccessibility>(makeAccessibility(model));
    Platform::installAccessibility(timed);
    return timed;
}

// A capital P is the p key with shift, and its text is the capital. A letter missing from the
// table silently gets code 0, so a new letter in the measured keys needs an entry here too.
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
    // The splitting of attribute names below falls inside this span, so it is part of the answer.
    auto started = Wall::now();
    for (auto& request : record) {
        // Writes are left out because repeating them would alter the field. Every read that
        // remains is asked of the one element given, whichever element the key had asked.
        if (request.kind != AttributeAccess::Read || request.attribute == "other") continue;
        Platform::AXValue value;
        // A name without a comma was a single read; names joined by commas were one batched
        // request and are asked as one batch again, so the number of round trips stays that of the
        // key.
        if (request.attribute.find(',') == std::string::npos) {
            ax.copyAttribute(element, request.attribute, value);
            continue;
        }
        std::vector<std::string> names;
        // For "AXValue,AXRole" the first comma is at 7, giving AXValue, and `at` becomes 8. No
        // comma follows, so the end, 14, stands in for it and gives AXRole; `at` is then 15 and
        // the loop stops.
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

// Averages per key. keyMs covers the controller's handle() call alone, while requests and appMs
// run on until what the key left behind has settled.
struct Measured {
    double requests = 0, keyMs = 0, readsMs = 0, appMs = 0;
};

// Runs `keys` (a cycle that leaves the field as it found it) `rounds` times; per key.
Measured measure(Simulation& sim, TimedAccessibility& timed, VimController& controller,
                 Platform::Element element, const std::vector<KeyInput>& keys, int rounds) {
    Measured out;
    double readTime = 0, keyTime = 0, appTime = 0;
    long long requests = 0;
    for (int round = 0; round < rounds; ++round)
        for (auto& key : keys) {
            // The record and the timer are both emptied right before the key, so whatever the
            // previous key's typing or replay added is not charged to this one.
            sim.desktop.clearRequestRecord();
            timed.takeMs();
            auto started = Wall::now();
            bool consumed = controller.handle(key);
            keyTime += std::chrono::duration<double, std::milli>(Wall::now() - started).count();
            // What the key left behind it (typed keys on their way, the barrier's confirmation)
            // finishes before the next key, as it does between a person's keys; its requests count.
            sim.runUntil([&] { return sim.desktop.pendingEvents() == 0 && !EditBarrier::active(); },
                         Platform::seconds(5));
            // The time and the record are taken before an unconsumed key is typed and before the
            // reads are replayed, because both of those make the application work again.
            appTime += timed.takeMs();
            auto record = sim.desktop.requestRecord();
            if (!consumed) {
                // No tap runs here: the application gets the key it was left, and types it.
                for (bool down : {true, false}) {
                    // Down and up are both posted, with the key's own characters, so the field
                    // changes as it would under a person's typing and the next key meets the text
                    // it expects.
                    auto event = Platform::Event::keyboard(key.keyCode, down);
                    event.setUnicodeString(Platform::toUtf16(key.characters));
                    Platform::events().post(Platform::TapLocation::Session, event);
                }
                // Gives the application simulated time to receive the posted key before the next
                // one is handled.
                sim.runFor(Platform::milliseconds(1));
            }
            requests += static_cast<long long>(record.size());
            // KS_BENCH_RECORD=1: every request of every key, to see where a budget goes.
            if (std::getenv("KS_BENCH_RECORD"))
                for (auto& request : record)
                    std::printf("  %s %d %s\n", key.characters.c_str(), static_cast<int>(request.kind),
                                request.attribute.c_str());
            readTime += readsAlone(sim.desktop, element, record);
            // The replay goes through the same timed accessibility, so its time is dropped here
            // instead of staying in the counter.
            timed.takeMs();
        }
    // Every key of every round counts: 20 rounds of a two-key cycle divide the sums by 40.
    double n = static_cast<double>(rounds) * static_cast<double>(keys.size());
    out.requests = static_cast<double>(requests) / n;
    out.keyMs = keyTime / n;
    out.readsMs = readTime / n;
    out.appMs = appTime / n;
    return out;
}

// Builds text of the asked length as KsVim::Text measures it. The emoji takes four bytes in UTF-8,
// so counting with the string's own size would stop too early.
std::string prose(std::size_t characters) {
    static const std::string line = "The quick brown fox \U0001F98A jumps over the lazy dog and runs.\n";
    std::string out;
    std::size_t count = 0;
    KsVim::Text unit(line);
    while (count + unit.size() <= characters) {
        out += line;
        count += unit.size();
    }
    // count never passes `characters`, so the difference cannot wrap around. The filler has no
    // newline and lengthens the last line.
    out.append(characters - count, 'x');
    return out;
}

ApplicationKnobs instant() {
    ApplicationKnobs knobs;
    knobs.accessibilityLatency = Platform::Duration::zero();
    knobs.keyLatency = Platform::Duration::zero();
    return knobs;
}

// `open` builds the application in the given desktop and returns the element that the reads are
// later replayed on, which therefore has to be the field the keys go to.
struct Family {
    const char* name;
    std::function<Platform::Element(Desktop&, const std::string&)> open;
};

void printRow(const char* family, const char* size, const char* kind, const Measured& m) {
    // The column widths repeat those of the heading in printRequestBudgets; change both together.
    // The last column is worked out here and not stored.
    std::printf("%-14s %-6s %-14s %8.1f %10.3f %10.3f %10.3f %10.3f\n", family, size, kind, m.requests,
                m.keyMs, m.readsMs, m.appMs, m.keyMs - m.appMs);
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
        {"rich editor",
         [](Desktop& desktop, const std::string& text) {
             return Fixtures::chromiumEditor(desktop, text, instant()).editor;
         }},
        {"Mail body",
         [](Desktop& desktop, const std::string& text) {
             auto mail = Fixtures::mailCompose(desktop, text, instant());
             desktop.focus(mail.body);
             return mail.body;
         }},
        {"block page",
         [](Desktop& desktop, const std::string& text) {
             // One block a line, the caret at the end of the last.
             std::vector<std::string> blocks;
             // "one two three\nfour five six" has its newline at 13, so the first block is
             // characters 0 to 12 and the next search starts at 14. The rest becomes the last
             // block. Even an empty text gives one block, which keeps back() and size() - 1 below
             // valid.
             for (std::size_t at = 0;;) {
                 auto end = text.find('\n', at);
                 blocks.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
                 if (end == std::string::npos) break;
                 at = end + 1;
             }
             Fixtures::PageKnobs knobs;
             knobs.latency = Platform::Duration::zero();
             auto page =
                 Fixtures::notionPage(desktop, blocks, blocks.size() - 1,
                                      static_cast<long long>(Platform::toUtf16(blocks.back()).size()), knobs);
             // The last block is the one the caret was put in, so it is the one the keys edit.
             return Fixtures::pageBlocks(desktop, page).back();
         }},
    };
    struct Size {
        const char* name;
        std::size_t characters;
        bool nativeOnly;
    };
    // A size of 0 stands for the two short lines chosen below. The large sizes run for the native
    // family only.
    const Size sizes[] = {{"2para", 0, false}, {"100k", 100'000, true}, {"1M", 1'000'000, true}};
    std::printf("\nRequests and time per key (ms); the application answers at once\n");
    std::printf("%-14s %-6s %-14s %8s %10s %10s %10s %10s\n", "family", "size", "key", "requests", "key",
                "reads", "app", "our share");
    for (auto& family : families)
        for (auto& size : sizes) {
            if (size.nativeOnly && std::string(family.name) != "native") continue;
            // A new desktop, timer and controller for each row, so no text, mode or history
            // carries over. The timer has to be new as well, since it points into this desktop's
            // model.
            Simulation sim;
            auto text = size.characters ? prose(size.characters) : std::string("one two three\nfour five six");
            auto element = family.open(sim.desktop, text);
            // Installed after the field has been opened, so building the field is not timed.
            auto timedRequests = timeRequests(sim.desktop);
            auto& timed = *timedRequests;
            Layout::rebuild();
            // As the engine installs them when it starts: rich editors' and compose bodies'
            // selections go through their markers.
            TextMarkers::installPaths();
            auto controller = std::make_shared<VimController>();
            // A million characters make each key dearer, so fewer rounds are run; the averages
            // stay per key.
            int rounds = size.characters >= 1'000'000 ? 5 : 20;
            // The first letter brings the field in; the ones after it are steady state.
            measure(sim, timed, *controller, element, {letterKey('a')}, 1);
            // Unlike the Normal mode pairs further down, these letters are not taken back between
            // rounds.
            auto insert = measure(sim, timed, *controller, element, {letterKey('b'), letterKey('a')}, rounds);
            // Esc after typing, then back to Insert mode with one letter typed.
            Measured escs;
            // Esc is only worth measuring from Insert mode, so it is run one at a time and the way
            // back is measured separately and discarded. Each result is divided by the rounds as
            // it is added, which makes the sums averages.
            for (int round = 0; round < rounds; ++round) {
                auto one = measure(sim, timed, *controller, element, {escKey()}, 1);
                escs.requests += one.requests / rounds;
                escs.keyMs += one.keyMs / rounds;
                escs.readsMs += one.readsMs / rounds;
                escs.appMs += one.appMs / rounds;
                measure(sim, timed, *controller, element, {letterKey('i'), letterKey('a')}, 1);
            }
            // The loop ends in Insert mode; without this Esc the letters below would be typed as
            // text instead of run as commands.
            measure(sim, timed, *controller, element, {escKey()}, 1);
            // Not reported. The h steps off a line's last character, where x would pull the cursor
            // left and P would then put the letter one place too early; the x and P bring the
            // first edit's extra work forward.
            measure(sim, timed, *controller, element, {letterKey('h'), letterKey('x'), letterKey('P')}, 1);
            // The two motions cancel out, as do x and P in the next measurement, so every round
            // starts from the same place and text.
            auto motion = measure(sim, timed, *controller, element, {letterKey('l'), letterKey('h')}, rounds);
            auto edit = measure(sim, timed, *controller, element, {letterKey('x'), letterKey('P')}, rounds);
            printRow(family.name, size.name, "motion", motion);
            printRow(family.name, size.name, "edit", edit);
            printRow(family.name, size.name, "Insert letter", insert);
            printRow(family.name, size.name, "Esc", escs);
        }
    std::printf("\n");
}
