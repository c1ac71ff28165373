// Safari's Bookmarks.plist in the XML format, as the bridge copies it.

#include "BookmarksInputs.hpp"

#include "Kestrova/Safari/SafariBridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = KsFuzz::bytes(data, size);
    if (bytes.starts_with("bplist00")) return 0; // the binary target's
    auto bookmarks = Kestrova::SafariBridge::readBookmarks(bytes);
    if (bookmarks) KsFuzz::require(bookmarks->size() <= 10000);
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    return {deepXml(200000, true), deepXml(258, true), deepXml(100000, false), deepXml(100, true)};
}
