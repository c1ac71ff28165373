#pragma once
// KeyPoster: the one place that makes the key presses the self-test and the live lab type into
// other applications. They carry no event marker, so the program's own tap takes them for the
// user's keys. Both calls block their (worker) thread for the length of the typing.
//
// Key notation of `type`: a bracketed name of the `named` table ("<Esc>", "<PageDown>", at most
// eight characters), "<C-x>" for Control with the layout's key for x, the raw controls U+001B,
// U+000D, U+007F and U+0009, and every other character through the current layout. A bracketed
// text that is none of these is typed literally, "<" included.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrova::KeyPoster {

struct NamedKey {
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    bool operator==(const NamedKey&) const = default;
};

// The 20 bracketed names, case-sensitive.
const std::map<std::string, NamedKey, std::less<>>& named();

// Checked before each element: false stops the typing there (the frontmost application is no
// longer the one typed into, say).
using Guard = std::function<bool()>;

// One press (down, then up) with exactly these flags, at the HID level; 6 ms after each event.
void post(std::uint16_t keyCode, std::uint64_t flags);

// The same press only while the guard holds; false (and nothing posted) when it does not.
bool post(std::uint16_t keyCode, std::uint64_t flags, const Guard& guard);

// Types the text, pausing `delayMicroseconds` after each element (also after one that had no key).
// False when the guard stopped it; nothing more is posted then.
bool type(std::string_view text, std::uint32_t delayMicroseconds, const Guard& guard = {});

// The right to post keys. Two jobs typing at once would interleave their keys, each landing in
// the other's target, so a run that posts keys (a self-test, a live-lab command) holds one job for
// its whole length; a second is refused while it lives.
class Job {
  public:
    // Absent while another job of this program holds the right.
    static std::optional<Job> tryAcquire();
    Job(Job&&) noexcept = default;
    Job& operator=(Job&& other) noexcept;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job();

    struct Slot;

  private:
    explicit Job(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    std::shared_ptr<Slot> slot_; // empty once moved from
};

} // namespace Kestrova::KeyPoster
