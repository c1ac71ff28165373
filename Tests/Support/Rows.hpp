#pragma once
// How a table test's row prints when a check on it fails: by its `name`. A file brings it in
// beside its rows with `using TestSupport::PrintTo;`, where the test printer looks for it.

#include <ostream>

namespace TestSupport {

template <class Row>
    requires requires(const Row& row, std::ostream& out) { out << row.name; }
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

} // namespace TestSupport
