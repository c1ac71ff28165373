#pragma once
// The native side of the Safari web extension: answers the page scripts' three messages from what
// the application left in the shared container. Keeps nothing between requests, reads no
// settings and writes no log; the usage record is the only file it writes.

#include "ExtensionContext.hpp"

namespace KestrovaSafari {

class SafariWebExtensionHandler {
  public:
    // Completes the request exactly once, with one reply item.
    void beginRequest(ExtensionContext& context);
};

} // namespace KestrovaSafari
