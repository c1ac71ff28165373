#pragma once
// The leave-field test's rules, apart from the keys it types: how a learned Esc outcome is read
// and written, and the verdict. `LiveLab::leaveFieldTest` is the test itself.

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrova::LeaveFieldRules {

// The "escLearned" entry of a field kind, [times left, times stayed] as stored; [0, 0] when the
// record, or the entry, is missing or of another shape.
std::vector<std::int64_t> learned(const std::string& key);
// "[1, 0]".
std::string written(const std::vector<std::int64_t>& outcome);

struct Observed {
    bool leaves = true; // the decision
    bool hintAfterFirst = false;
    std::vector<std::int64_t> before, after;
    std::string modeAfterSecond;
    bool sameFieldFocused = false;
};
// "PASS <key>: ..." or "FAIL <key>: ...", without the line feed.
std::string verdict(const std::string& key, const Observed& observed);

} // namespace Kestrova::LeaveFieldRules
