// Safari's Bookmarks.plist in the binary format, as the bridge copies it. Every input is read as
// a binary list: bytes that do not start like one are given the format's magic.

#include "BookmarksInputs.hpp"

#include "Kestrova/Safari/SafariBridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto given = KsFuzz::bytes(data, size);
    std::string bytes = given.starts_with("bplist00") ? std::string(given) : "bplist00" + std::string(given);
    auto bookmarks = Kestrova::SafariBridge::readBookmarks(bytes);
    if (bookmarks) KsFuzz::require(bookmarks->size() <= 10000);
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    return {deepBinary(100000), deepBinary(300), deepBinary(100)};
}
