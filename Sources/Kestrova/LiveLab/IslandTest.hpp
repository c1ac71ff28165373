#pragma once
// The island lifecycle test's results: one named check per situation the indicator must meet, in
// the order they ran, and the report made of them.

#include "Kestrova/Indicator/Island.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Kestrova::IslandTest {

struct Check {
    std::string name;
    bool ok = false;
    std::string detail; // what was expected and read last; printed only under a failed check
    bool operator==(const Check&) const = default;
};

// The three expectations. Each reads the indicator at once and then every 40 ms; the limit runs
// from the call. The detail comes from one more read once the outcome is decided. Worker thread.
class Expectations {
  public:
    using Reader = std::function<Island::State()>;
    explicit Expectations(Reader read) : read_(std::move(read)) {}
    // Passes at the first read that is visible with exactly `mode` (any mode when absent); once the
    // limit has passed, one more read decides.
    Check visible(const std::string& name, const std::optional<std::string>& mode, double limit) const;
    Check hidden(const std::string& name, double limit) const;
    // Fails at the first read that is not visible; passes when the duration passes without one.
    Check staysVisible(const std::string& name, double duration) const;

  private:
    bool poll(const std::function<bool(const Island::State&)>& meets, double limit) const;
    Reader read_;
};

// "PASS name" or "FAIL name" with the detail on the next line after five spaces, one per check,
// then an empty line and "result: P passed, F failed".
std::string report(const std::vector<Check>& checks);

} // namespace Kestrova::IslandTest
