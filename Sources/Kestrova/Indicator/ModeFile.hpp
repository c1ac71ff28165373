#pragma once
// Publishes the current Vim mode in mode.json in the support folder, for other processes. The
// input source follows the mode in ModeDisplay, which writes this file.

#include "Platform/Dispatch.hpp"

#include <memory>
#include <string>

namespace Kestrova::ModeFile {

// Returns at once; the file is written on the mode file's queue when the text changed.
void write(const std::string& mode, const std::string& context);
const std::shared_ptr<Platform::Queue>& queue();
// Forgets the text last written (a fresh launch); for tests.
void resetForTesting();

} // namespace Kestrova::ModeFile
