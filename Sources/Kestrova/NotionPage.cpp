/*
 * Reads an element's DOM class list through AX and answers every leaf query with false.
 */
#include "Kestrova/NotionPage.hpp"

#include "Kestrova/AX.hpp"

namespace Kestrova::NotionPage {

std::vector<std::string> classes(Platform::Element element) {
    return AX::strings(element, "AXDOMClassList");
}

bool isLeaf(Platform::Element) {
    return false;
}

} // namespace Kestrova::NotionPage
