/*
 * Builds a count digit by digit and translates prefixes to their typed text and back through one
 * table, so a new prefix needs a row there to be shown or recognised.
 */
#include "Kestrova/Keys/PendingCount.hpp"

#include <array>
#include <limits>
#include <utility>

namespace Kestrova {

namespace {

constexpr std::array<std::pair<PendingPrefix, std::string_view>, 9> prefixTexts = {{
    {PendingPrefix::none, ""},
    {PendingPrefix::g, "g"},
    {PendingPrefix::d, "d"},
    {PendingPrefix::c, "c"},
    {PendingPrefix::y, "y"},
    {PendingPrefix::z, "z"},
    {PendingPrefix::Z, "Z"},
    {PendingPrefix::dg, "dg"},
    {PendingPrefix::cg, "cg"},
}};

} // namespace

std::int64_t PendingCount::grown(std::int64_t count, int digit) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    // Tested before multiplying, so the product cannot overflow. With digit 7 a count of
    // 922337203685477580 still fits exactly; one more is held at the largest value.
    if (count > (most - digit) / 10) return most;
    return count * 10 + digit;
}

bool PendingCount::takeDigit(char32_t c) {
    // For "10" the 1 makes the count 1, so the 0 is then taken and gives 10.
    if (c < U'0' || c > U'9' || (c == U'0' && count < 1)) return false;
    count = grown(count, static_cast<int>(c - U'0'));
    return true;
}

std::string PendingCount::description() const {
    return (count >= 1 ? std::to_string(count) : std::string()) + std::string(text(pending));
}

std::string_view text(PendingPrefix prefix) {
    for (auto& [each, typed] : prefixTexts)
        if (each == prefix) return typed;
    return "";
}

std::optional<PendingPrefix> prefixOf(char32_t key) {
    // The length test leaves out none, dg and cg, which no single key starts.
    for (auto& [each, typed] : prefixTexts)
        if (typed.size() == 1 && static_cast<char32_t>(typed.front()) == key) return each;
    return std::nullopt;
}

} // namespace Kestrova
