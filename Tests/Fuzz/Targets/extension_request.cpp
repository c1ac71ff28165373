// One line of the Safari extension handler's protocol, answered from a container holding a
// state, bookmarks and a usage record: every line gets exactly one reply item.

#include "FuzzTarget.hpp"

#include "Kestrova/Safari/SafariShared.hpp"
#include "SafariWebExtensionHandler.hpp"

namespace Shared = Kestrova::SafariShared;
using Json = nlohmann::ordered_json;

namespace {

void plantContainer() {
    static const bool planted = [] {
        KsFuzz::useTemporaryHome();
        Shared::State state{true, 1767000000, "sadf", {"#000000", "#FFDB33", "#000000", 0.55, 4, 0.97, 11},
                            true, "1.0"};
        Shared::write(state, Shared::stateFile);
        Shared::write(Shared::Bookmarks{{"Kestrova", "https://kestrova.app/"}}, Shared::bookmarksFile);
        return true;
    }();
    (void)planted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    plantContainer();
    auto reply = Json::parse(KestrovaSafari::answerLine(KsFuzz::bytes(data, size)), nullptr, false);
    KsFuzz::require(reply.is_object() && reply["items"].is_array() && reply["items"].size() == 1);
    return 0;
}

std::vector<std::string> KsFuzz::generatedInputs() {
    return {nested("[", "", "]", 100000),
            R"({"inputItems":[{"userInfo":{"SFExtensionMessageKey":{"op":"getState","x":)" +
                nested("{\"a\":", "1", "}", 100000) + "}}}]}",
            R"({"inputItems":[{"userInfo":{"SFExtensionMessageKey":{"op":"noteUse"}}}]})"};
}
