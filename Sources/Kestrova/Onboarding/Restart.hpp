#pragma once
// The one restart behind every "Restart Kestrova" button (the permission guide's, the permissions
// step's, the General pane's): a grant often works only in a new process, and an open onboarding
// picks up where it was.

namespace Kestrova {

// Main thread. Restarts with the open onboarding's snapshot, or an empty state when none is open.
void restartToApplyPermissions();

} // namespace Kestrova
