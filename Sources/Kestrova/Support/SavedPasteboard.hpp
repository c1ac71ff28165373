#pragma once
// The user's pasteboard, kept while the program borrows it for a paste, a cut or a copy: every
// item with every type it offers.

#include "Platform/Pasteboard.hpp"

#include <vector>

namespace Kestrova {

struct SavedPasteboard {
    std::vector<Platform::PasteboardItem> items;
    long long ownChange = 0; // the change count of the program's own last write

    // Takes a copy of the general pasteboard.
    static SavedPasteboard save();
    // Clears the pasteboard and puts only `text` on it, noting that write as the program's own.
    static SavedPasteboard replacedWith(const std::string& text);
    // Puts the saved items back, unless someone wrote the pasteboard since the program's own write.
    void restore() const;
    // Puts the saved items back whatever happened since.
    void restoreNow() const;
};

} // namespace Kestrova
