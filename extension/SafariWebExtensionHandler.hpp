#pragma once
// The native side of the Safari web extension: answers the page scripts' three messages from what
// the application left in the shared container. Keeps nothing between requests, reads no
// settings and writes no log; the usage record is the only file it writes.

#include "ExtensionContext.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace KestrovaSafari {

class SafariWebExtensionHandler {
  public:
    // Completes the request exactly once, with one reply item.
    void beginRequest(ExtensionContext& context);
};

inline constexpr std::size_t largestRequestLine = 1024 * 1024;

// One line of the handler's line protocol (main.cpp) answered: a JSON request in, its reply out.
// A line that is not a JSON request within its size and nesting bounds is a request without
// items.
std::string answerLine(std::string_view line);

} // namespace KestrovaSafari
