#pragma once
// Carries a user's settings and support folder over from the product's former name, once per
// user account.

namespace Kestrova::RenameMigration {

// Main thread; errors are swallowed. Sets `migratedFromBrisvane` once it has run, also when there
// was nothing to carry over, and runs no more after that.
void run();

} // namespace Kestrova::RenameMigration
