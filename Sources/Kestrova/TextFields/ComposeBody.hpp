#pragma once
// Mail's compose bodies: which of Mail's web areas is the message being written, and how the key
// path treats one. A compose window holds header fields (To, Cc, Subject) beside its body; a
// viewer window holds none. Mail may replace the body's element between keys, and the body may
// take a moment to answer a read.

#include "Kestrova/TextFields/TextBridge.hpp"
#include "KsVim/VimEngine.hpp"
#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>

namespace Kestrova::ComposeBody {

// A breadth-first walk of the focused window, bounded, that stops at the second header field.
bool isBody(Platform::Element element, const std::optional<std::string>& bundle);

// A key's read of a compose body (tap thread): a few tries while the body does not answer.
// `swallow`: still unreadable while the engine is not in Insert mode, and the key must not reach
// the mail as a letter.
struct KeyRead {
    std::optional<TextSnapshot> snapshot;
    bool swallow = false;
};
KeyRead readForKey(Platform::Element body, const KsVim::VimEngine& engine);

// Whether `now` is the compose body the keys went to as `tracked`, under a new element of the same
// process. The accessibility path asks the remembered compose test, the keyboard path walks the
// window (`isBody`).
bool sameBody(std::optional<Platform::Element> tracked, Platform::Element now);
bool sameBodyWalked(Platform::Element tracked, Platform::Element now,
                    const std::optional<std::string>& bundle);

} // namespace Kestrova::ComposeBody
