#pragma once
// Report: the platform's one way of telling the user something went wrong underneath the product
// (a settings file that had to be set aside, say). The platform keeps no log of its own: the
// product installs its log as the reporter when it starts; until then lines go to standard error.

#include <string_view>

namespace Platform {

// A plain function, so installing one never races with a report in flight and nothing it captures
// can end before the last report.
using Reporter = void (*)(std::string_view line);

// nullptr restores standard error.
void setReporter(Reporter reporter);
void report(std::string_view line);

} // namespace Platform
