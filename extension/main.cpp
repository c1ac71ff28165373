// KestrovaSafari: the Safari extension's native handler. Where the system would hand it requests,
// it serves one request per line on standard input and writes one reply per line:
//   {"inputItems":[{"userInfo":{"SFExtensionMessageKey":{"op":"getState"}}}]}
//   {"items":[{"userInfo":{"SFExtensionMessageKey":{...}}}]}
// A line that is not a JSON request is a request without items; every line gets its reply.

#include "SafariWebExtensionHandler.hpp"

#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << KestrovaSafari::answerLine(line) << '\n' << std::flush;
    return 0;
}
