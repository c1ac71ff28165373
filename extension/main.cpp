// KestrovaSafari: the Safari extension's native handler. Where the system would hand it requests,
// it serves one request per line on standard input and writes one reply per line:
//   {"inputItems":[{"userInfo":{"SFExtensionMessageKey":{"op":"getState"}}}]}
//   {"items":[{"userInfo":{"SFExtensionMessageKey":{...}}}]}
// A line that is not a JSON request is a request without items; every line gets its reply.

#include "SafariWebExtensionHandler.hpp"

#include <iostream>
#include <string>

int main() {
    using Json = nlohmann::ordered_json;
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<Json> items;
        auto request = Json::parse(line, nullptr, false);
        if (request.is_object()) {
            auto found = request.find("inputItems");
            if (found != request.end() && found->is_array()) items.assign(found->begin(), found->end());
        }
        KestrovaSafari::ExtensionContext context(std::move(items));
        KestrovaSafari::SafariWebExtensionHandler().beginRequest(context);
        Json reply = {{"items", context.returnedItems()}};
        std::cout << reply.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
    }
    return 0;
}
