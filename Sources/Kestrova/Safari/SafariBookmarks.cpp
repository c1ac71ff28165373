// The bridge's copy of Safari's bookmarks: Safari's property list read under a size bound, its
// nesting checked before the parser (which recurses as deep as the file nests) sees it, and the
// tree walked with a stack of our own.

#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Platform/Files.hpp"

#include <plist/plist.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace Kestrova {

namespace {

constexpr size_t kLargestBookmarksFile = 32 * 1024 * 1024;
// Safari's own files nest a few folders deep; a file nested deeper than this is not Safari's.
constexpr size_t kDeepestNesting = 256;
// A binary list may share objects between containers; visiting more than this is not a bookmarks file.
constexpr size_t kMostVisits = 4 * 1024 * 1024;
constexpr size_t kMostBookmarks = 10000;
constexpr const char* kUnreadable = "safari: bookmarks not readable (Full Disk Access missing?)";

// XML: counts open <dict> and <array> elements; anything it cannot follow counts as too deep.
bool xmlNestsWithin(std::string_view bytes, size_t deepest) {
    size_t depth = 0;
    for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
        auto rest = bytes.substr(at + 1);
        bool closing = rest.starts_with('/');
        if (closing) rest.remove_prefix(1);
        size_t name = rest.starts_with("dict") ? 4 : rest.starts_with("array") ? 5 : 0;
        if (!name || rest.size() <= name) continue;
        char after = rest[name];
        if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' && after != '\r') continue;
        auto end = rest.find('>');
        if (end == std::string_view::npos) return false;
        if (closing) {
            if (depth) --depth;
        } else if (rest[end - 1] != '/' && ++depth > deepest) {
            return false;
        }
    }
    return true;
}

struct BinaryReader {
    std::string_view bytes;
    bool unsignedAt(size_t offset, size_t width, unsigned long long& value) const {
        if (width == 0 || width > 8 || offset > bytes.size() || bytes.size() - offset < width) return false;
        value = 0;
        for (size_t index = 0; index < width; ++index)
            value = value << 8 | static_cast<unsigned char>(bytes[offset + index]);
        return true;
    }
};

// bplist00: walks the containers from the top object with a stack, bounding depth and visits.
bool binaryNestsWithin(std::string_view bytes, size_t deepest) {
    if (bytes.size() < 8 + 32) return false;
    BinaryReader reader{bytes};
    size_t trailer = bytes.size() - 32;
    unsigned long long offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    unsigned long long referenceSize = static_cast<unsigned char>(bytes[trailer + 7]);
    if (offsetSize == 0 || offsetSize > 8 || referenceSize == 0 || referenceSize > 8) return false;
    unsigned long long objects = 0, top = 0, table = 0;
    if (!reader.unsignedAt(trailer + 8, 8, objects) || !reader.unsignedAt(trailer + 16, 8, top) ||
        !reader.unsignedAt(trailer + 24, 8, table) || top >= objects)
        return false;
    auto objectOffset = [&](unsigned long long index, unsigned long long& offset) {
        return index < objects && objects <= (bytes.size() - std::min<size_t>(table, bytes.size())) / offsetSize &&
               reader.unsignedAt(table + index * offsetSize, offsetSize, offset) && offset < trailer;
    };
    struct Pending {
        unsigned long long index;
        size_t depth;
    };
    std::vector<Pending> pending{{top, 0}};
    for (size_t visits = 0; !pending.empty(); ++visits) {
        if (visits > kMostVisits) return false;
        auto [index, depth] = pending.back();
        pending.pop_back();
        unsigned long long offset = 0;
        if (!objectOffset(index, offset)) return false;
        unsigned char marker = static_cast<unsigned char>(bytes[offset]);
        unsigned kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) continue;
        if (depth + 1 > deepest) return false;
        unsigned long long count = marker & 0x0F;
        size_t references = offset + 1;
        if (count == 0x0F) {
            if (references >= trailer) return false;
            unsigned char sizeMarker = static_cast<unsigned char>(bytes[references]);
            size_t width = size_t(1) << (sizeMarker & 0x0F);
            if ((sizeMarker >> 4) != 0x1 || !reader.unsignedAt(references + 1, width, count)) return false;
            references += 1 + width;
        }
        unsigned long long total = kind == 0xD ? count * 2 : count;
        if (total > objects || references > trailer || (trailer - references) / referenceSize < total) return false;
        for (unsigned long long slot = 0; slot < total; ++slot) {
            unsigned long long child = 0;
            if (!reader.unsignedAt(references + slot * referenceSize, referenceSize, child)) return false;
            pending.push_back({child, depth + 1});
        }
    }
    return true;
}

bool nestsWithin(std::string_view bytes, size_t deepest) {
    if (bytes.starts_with("bplist00")) return binaryNestsWithin(bytes, deepest);
    return xmlNestsWithin(bytes, deepest);
}

std::optional<std::string> textOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value) return std::nullopt;
    std::string copy(value);
    std::free(value);
    return copy;
}

std::optional<std::string> member(plist_t dictionary, const char* key) {
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return std::nullopt;
    return textOf(plist_dict_get_item(dictionary, key));
}

std::string bookmarksPath() {
    return Platform::Files::join(Platform::Files::home(), "Library/Safari/Bookmarks.plist");
}

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

} // namespace

void SafariBridge::collect(PlistNode root, SafariShared::Bookmarks& into) {
    // Depth first in document order, with a stack of our own: the file decides how deep it nests.
    std::vector<plist_t> pending{static_cast<plist_t>(root)};
    while (!pending.empty() && into.size() < kMostBookmarks) {
        plist_t node = pending.back();
        pending.pop_back();
        auto type = member(node, "WebBookmarkType");
        if (type == "WebBookmarkTypeProxy") continue; // History and the like, with all below them
        if (type == "WebBookmarkTypeList" && member(node, "Title") == "com.apple.ReadingList") continue;
        if (type == "WebBookmarkTypeLeaf") {
            auto url = member(node, "URLString");
            if (!url || url->empty()) continue;
            auto title = member(plist_dict_get_item(node, "URIDictionary"), "title");
            if (!title) title = member(node, "Title");
            into.push_back({title.value_or(*url), *url});
            continue;
        }
        plist_t children = plist_get_node_type(node) == PLIST_DICT ? plist_dict_get_item(node, "Children") : nullptr;
        if (!children || plist_get_node_type(children) != PLIST_ARRAY) continue;
        for (auto index = plist_array_get_size(children); index > 0; --index) {
            plist_t child = plist_array_get_item(children, index - 1);
            if (plist_get_node_type(child) == PLIST_DICT) pending.push_back(child);
        }
    }
}

std::optional<SafariBridge::BookmarksFile> SafariBridge::probeBookmarks() {
    auto path = bookmarksPath();
    auto file = Platform::Files::readBounded(path, kLargestBookmarksFile);
    if (file.outcome != Platform::Files::BoundedRead::Outcome::Read) return std::nullopt;
    return BookmarksFile{file.bytes.size(),
                         Platform::Files::modificationDate(path).value_or(Platform::WallClock::time_point{})};
}

bool SafariBridge::syncBookmarks() {
    bookmarksSyncedAt_ = Platform::Clock::now();
    if (!Prefs::shared()[Settings::safariBookmarks]) {
        if (auto copy = SafariShared::url(SafariShared::bookmarksFile)) Platform::Files::remove(*copy);
        return false;
    }
    auto path = bookmarksPath();
    auto file = Platform::Files::readBounded(path, kLargestBookmarksFile);
    std::unique_ptr<void, PlistFree> root;
    if (file.outcome == Platform::Files::BoundedRead::Outcome::Read && nestsWithin(file.bytes, kDeepestNesting)) {
        plist_t parsed = nullptr;
        plist_from_memory(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()), &parsed);
        root.reset(parsed);
    }
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        Log::write(kUnreadable);
        return false;
    }
    SafariShared::Bookmarks bookmarks;
    collect(root.get(), bookmarks);
    SafariShared::write(bookmarks, SafariShared::bookmarksFile); // without a container, nothing to copy to
    return true;
}

} // namespace Kestrova
