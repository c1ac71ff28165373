#pragma once
// Carries a user's settings and support folder over from the product's former name, once per
// user account.

namespace Kestrova::RenameMigration {

// Set once the migration has run, also when there was nothing to carry over.
inline constexpr const char* markerKey = "migratedFromBrisvane";

// Main thread; errors are swallowed.
void run();

} // namespace Kestrova::RenameMigration
