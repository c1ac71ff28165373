// The text of a ui.request dropped into the support folder: the names acted on are plain file
// names, at most as many as the bound allows.

#include "FuzzTarget.hpp"

#include "Kestrova/Shell/RequestFiles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto request = Kestrova::RequestFiles::readUiRequest(std::string(KsFuzz::bytes(data, size)));
    KsFuzz::require(request.pages.size() <= Kestrova::RequestFiles::mostPageNames);
    for (auto& page : request.pages)
        KsFuzz::require(!page.empty() && page.find('/') == std::string::npos && page.front() != '.' &&
                        page.find('\0') == std::string::npos);
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    std::string bad, many;
    while (bad.size() < 64 * 1024)
        bad += "a/b ";
    for (int index = 0; index < 10000; ++index)
        many += "p" + std::to_string(index) + "\n";
    return {bad, many};
}
