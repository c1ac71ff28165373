#pragma once
// What a Vim-like key reader has taken so far before a command: a count and a prefix key (the
// operator or the g of gg). The keyboard strategy and the navigator of lists read keys this way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrova {

// dg and cg are an operator followed by the g of a gg motion.
enum class PendingPrefix { none, g, d, c, y, z, Z, dg, cg };

struct PendingCount {
    std::int64_t count = 0;
    PendingPrefix pending = PendingPrefix::none;

    // Takes a typed digit into the count: any digit but a leading 0, which is a motion. True: taken.
    bool takeDigit(char32_t c);
    void clear() {
        count = 0;
        pending = PendingPrefix::none;
    }
    // The count, when there is one, and the prefix after it: what the indicator shows ("3d").
    std::string description() const;

    // The count with one more digit, held at the largest count instead of overflowing.
    static std::int64_t grown(std::int64_t count, int digit);
};

// The prefix's keys as typed ("dg"); empty for none.
std::string_view text(PendingPrefix prefix);
// The prefix a single key starts; absent for a key that starts none.
std::optional<PendingPrefix> prefixOf(char32_t key);

} // namespace Kestrova
