/*
 * Borrows the general pasteboard and gives it back: the change count noted after the program's own
 * write later tells restore() whether anyone else has written since.
 */
#include "Kestrova/Support/SavedPasteboard.hpp"

#include <nlohmann/json.hpp>

namespace Kestrova {

SavedPasteboard SavedPasteboard::save() {
    auto& pasteboard = Platform::generalPasteboard();
    SavedPasteboard saved;
    for (auto& item : pasteboard.items())
        if (!item.data.empty()) saved.items.push_back(item);
    saved.ownChange = pasteboard.changeCount();
    return saved;
}

SavedPasteboard SavedPasteboard::replacedWith(const std::string& text) {
    auto saved = save();
    auto& pasteboard = Platform::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.setString(text);
    // Read after the write, because save() noted the count from before it and restore() compares
    // for equality.
    saved.ownChange = pasteboard.changeCount();
    return saved;
}

void SavedPasteboard::restore() const {
    if (Platform::generalPasteboard().changeCount() != ownChange) return;
    restoreNow();
}

void SavedPasteboard::restoreNow() const {
    auto& pasteboard = Platform::generalPasteboard();
    pasteboard.clearContents();
    if (!items.empty()) pasteboard.writeItems(items);
}

} // namespace Kestrova
