#pragma once
// A launch from the mounted installer disk image becomes an installation: the bundle is copied
// to the Applications folder, the copy opened, the image ejected and this process ended, so the
// program never runs from the image.

#include <optional>
#include <string>

namespace Kestrova::SelfInstall {

inline constexpr const char* installedLocation = "/Applications/Kestrova.app";

// Main thread. True when the launch came from a disk image, whatever became of the installation
// (the caller then ends its launch); false, having done nothing, otherwise.
bool runIfOnDiskImage();

// "/" and the first two non-empty components of a bundle path under /Volumes.
std::string volumePath(const std::string& bundlePath);

} // namespace Kestrova::SelfInstall
