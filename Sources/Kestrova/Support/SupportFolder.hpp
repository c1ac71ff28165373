#pragma once
// ~/Library/Application Support/Kestrova: the statistics queue, the mode file, the request files,
// reports and captures live here.

#include <string>

namespace Kestrova::SupportFolder {

// The folder, made on first use; a failure to make it shows where the folder is used.
const std::string& path();

} // namespace Kestrova::SupportFolder
