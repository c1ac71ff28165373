#pragma once
// Pages whose blocks are separate editable elements inside one editable page container. Only the
// class list is read here so far; recognising the blocks themselves is still a stand-in.

#include "Platform/Accessibility.hpp"

#include <string>
#include <vector>

namespace Kestrova::NotionPage {

// The element's DOM class list; empty when it cannot be read or is not a list of strings.
std::vector<std::string> classes(Platform::Element element);
// Stand-in: no element counts as a leaf block yet.
bool isLeaf(Platform::Element element);

} // namespace Kestrova::NotionPage
