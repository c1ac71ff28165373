/*
 * Turns text into key events. `type` walks the text one character at a time: `token` first tries
 * to read a bracketed key there, then come the raw controls, and the rest is looked up in the
 * keyboard layout. All of it ends in `postHalf`, which posts one event and sleeps. The right to
 * post is a separate flag shared by the whole process: the posting functions do not check it, so a
 * caller must hold a Job before it types.
 */
#include "Kestrova/SelfTest/KeyPoster.hpp"

#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Components.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace Kestrova::KeyPoster {

namespace {

namespace Key = Platform::KeyCode;
using Platform::EventFlags::control;
using Platform::EventFlags::shift;

constexpr auto kAfterEvent = Platform::milliseconds(6);
// "<" and up to nine characters after it: a name has at most eight.
constexpr size_t kTokenReach = 9;

struct RawControl {
    std::string_view character;
    std::uint16_t keyCode;
};
constexpr RawControl kRawControls[] = {
    {"\x1b", Key::escape},
    {"\r", Key::returnKey},
    {"\x7f", Key::deleteKey},
    {"\t", Key::tab},
};

// Blocks the calling thread after each half, so one press costs about 12 ms before any pause that
// `type` adds.
void postHalf(std::uint16_t keyCode, std::uint64_t flags, bool down) {
    auto event = Platform::Event::keyboard(keyCode, down);
    event.setFlags(flags); // exactly these, whatever the keyboard holds
    Platform::events().post(Platform::TapLocation::HID, event);
    Platform::sleepFor(kAfterEvent);
}

// A character as one line of the log shows it: controls (a line feed, CR LF) as U+XXXX, so the
// entry stays one line.
std::string printable(const std::string& character) {
    std::string shown;
    for (char32_t point : Unicode::codePoints(character)) {
        // Besides the two control ranges, U+2028 and U+2029 are escaped because they too separate
        // lines. A line feed shows as U+000A, CR LF as U+000DU+000A.
        if (point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x2028 || point == 0x2029) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(point));
            shown += buffer;
            continue;
        }
        shown += Unicode::fromCodePoint(point);
    }
    return shown;
}

void typeCharacter(const std::string& character) {
    // A character the layout cannot make is logged and skipped; the typing goes on, and `type` can
    // still return true.
    if (auto key = Layout::reverse(character)) {
        post(key->keyCode, key->flags);
        return;
    }
    Log::write("self-test: no key for " + printable(character) + " in current layout");
}

// The element starting at `i` when it is a token: the key to post and the position after it.
struct Token {
    NamedKey key;
    size_t next;
};
// The first ">" within reach decides. In "<PageDown>" it stands nine places after the "<", just
// inside the limit. When the text between is no known key the result is absent, and `type` then
// sends "<" as an ordinary character and resumes right after it.
std::optional<Token> token(const std::vector<std::string>& characters, size_t i) {
    if (characters[i] != "<") return std::nullopt;
    for (size_t j = i + 1; j < characters.size() && j <= i + kTokenReach; ++j) {
        if (characters[j] != ">") continue;
        std::string name;
        for (size_t k = i + 1; k < j; ++k)
            name += characters[k];
        // The table goes first, so "C-Left" is found by name; only a body of exactly three
        // characters, such as "C-x", is then read as Control with a key.
        if (auto found = named().find(name); found != named().end()) return Token{found->second, j + 1};
        if (j - i - 1 == 3 && characters[i + 1] == "C" && characters[i + 2] == "-")
            if (auto key = Layout::reverse(characters[i + 3]))
                return Token{{key->keyCode, control}, j + 1}; // Control alone: the layout's Shift goes
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

const std::map<std::string, NamedKey, std::less<>>& named() {
    static const std::map<std::string, NamedKey, std::less<>> table = {
        {"Left", {Key::left, 0}},           {"Right", {Key::right, 0}},
        {"Down", {Key::down, 0}},           {"Up", {Key::up, 0}},
        {"Home", {Key::home, 0}},           {"End", {Key::end, 0}},
        {"PageUp", {Key::pageUp, 0}},       {"PageDown", {Key::pageDown, 0}},
        {"Del", {Key::forwardDelete, 0}},   {"C-Left", {Key::left, control}},
        {"C-Right", {Key::right, control}}, {"S-Left", {Key::left, shift}},
        {"S-Right", {Key::right, shift}},   {"S-Up", {Key::up, shift}},
        {"S-Down", {Key::down, shift}},     {"BS", {Key::deleteKey, 0}},
        {"CR", {Key::returnKey, 0}},        {"S-CR", {Key::returnKey, shift}},
        {"Esc", {Key::escape, 0}},          {"Tab", {Key::tab, 0}},
    };
    return table;
}

void post(std::uint16_t keyCode, std::uint64_t flags) {
    // No guard is asked between the two halves, so a key that went down is also let go.
    postHalf(keyCode, flags, true);
    postHalf(keyCode, flags, false);
}

bool post(std::uint16_t keyCode, std::uint64_t flags, const Guard& guard) {
    if (guard && !guard()) return false;
    post(keyCode, flags);
    return true;
}

bool type(std::string_view text, std::uint32_t delayMicroseconds, const Guard& guard) {
    auto characters = Unicode::characters(text);
    auto delay = std::chrono::microseconds(delayMicroseconds);
    // The step depends on the element: "<Esc>dw" is three elements, the first five characters
    // long. The guard is asked before each of them, and an empty text returns true without asking
    // it.
    for (size_t i = 0; i < characters.size();) {
        if (guard && !guard()) return false;
        if (auto found = token(characters, i)) {
            post(found->key.keyCode, found->key.flags);
            i = found->next;
        } else {
            auto& character = characters[i++];
            auto raw =
                std::find_if(std::begin(kRawControls), std::end(kRawControls),
                             [&](const RawControl& control) { return control.character == character; });
            // Raw controls go out with no flags and without asking the layout, so they work
            // whatever layout is active.
            if (raw != std::end(kRawControls))
                post(raw->keyCode, 0);
            else
                typeCharacter(character);
        }
        Platform::sleepFor(delay);
    }
    return true;
}

struct Job::Slot {
    std::atomic<bool> held{false};
};

std::optional<Job> Job::tryAcquire() {
    auto slot = Platform::sharedPointer<Slot>();
    // The exchange sets the flag and reports its old value in one step, so of two threads asking
    // together only one gets the right.
    if (slot->held.exchange(true)) return std::nullopt;
    return Job(std::move(slot));
}

// Written out because a defaulted move would drop this job's slot with its flag still set, and no
// later job could start. The source ends up empty, so its destructor does not clear the flag the
// target now owns.
Job& Job::operator=(Job&& other) noexcept {
    // Without this check, assigning a job to itself would give up the right.
    if (this == &other) return *this;
    if (slot_) slot_->held = false;
    slot_ = std::move(other.slot_);
    return *this;
}

Job::~Job() {
    // A moved-from job has no slot and leaves the flag to its new owner.
    if (slot_) slot_->held = false;
}

} // namespace Kestrova::KeyPoster
