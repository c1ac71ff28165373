// The bridge's copy of Safari's bookmarks: Safari's property list read under a size bound, its
// nesting checked before the parser (which recurses as deep as the file nests) sees it, and the
// tree walked with a stack of our own.

#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Files.hpp"
#include "Platform/WriteFailures.hpp"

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

// XML: a well-formedness scan of what the parser will build. Comments, CDATA sections,
// processing instructions and the document type are stepped over (what they hold is no element);
// every element counts towards the nesting and must close in order. A NUL byte anywhere refuses
// the file: the parser would cut a string there, and the library's string getter asserts on it.
bool xmlNestsWithin(std::string_view bytes, size_t deepest) {
    if (bytes.find('\0') != std::string_view::npos) return false;
    constexpr auto npos = std::string_view::npos;
    std::vector<std::string_view> open;
    size_t at = 0;
    // Moves past the next `end`; false when the construct never ends.
    auto skipPast = [&](size_t from, std::string_view end) {
        auto found = bytes.find(end, from);
        if (found == npos) return false;
        at = found + end.size();
        return true;
    };
    while ((at = bytes.find('<', at)) != npos) {
        auto rest = bytes.substr(at);
        if (rest.starts_with("<!--")) {
            if (!skipPast(at + 4, "-->")) return false;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (!skipPast(at + 9, "]]>")) return false;
            continue;
        }
        if (rest.starts_with("<?")) {
            if (!skipPast(at + 2, "?>")) return false;
            continue;
        }
        if (rest.starts_with("<!")) { // the document type, with an internal subset in brackets
            auto end = bytes.find_first_of("[>", at + 2);
            if (end != npos && bytes[end] == '[') end = bytes.find(']', end);
            if (end == npos || !skipPast(end, ">")) return false;
            continue;
        }
        bool closing = rest.starts_with("</");
        size_t nameStart = at + (closing ? 2 : 1), nameEnd = nameStart;
        while (nameEnd < bytes.size() && !std::strchr(" \t\r\n/>", bytes[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || nameEnd == bytes.size()) return false;
        auto name = bytes.substr(nameStart, nameEnd - nameStart);
        size_t end = nameEnd; // the tag's closing '>', over quoted attribute values
        for (char quote = 0; end < bytes.size(); ++end) {
            char c = bytes[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '<') {
                return false;
            }
        }
        if (end == bytes.size()) return false;
        if (closing) {
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
        } else if (bytes[end - 1] != '/') {
            if (open.size() == deepest) return false;
            open.push_back(name);
        }
        at = end + 1;
    }
    return open.empty();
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

// With its length: the library's getter that copies asserts when a string holds a NUL byte.
std::optional<std::string> textOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::nullopt;
    return std::string(value, static_cast<size_t>(length));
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

std::optional<SafariShared::Bookmarks> SafariBridge::readBookmarks(std::string_view bytes) {
    if (bytes.size() > kLargestBookmarksFile || !nestsWithin(bytes, kDeepestNesting)) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    std::unique_ptr<void, PlistFree> root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    SafariShared::Bookmarks bookmarks;
    collect(root.get(), bookmarks);
    return bookmarks;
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
    auto bookmarks = file.outcome == Platform::Files::BoundedRead::Outcome::Read ? readBookmarks(file.bytes)
                                                                                 : std::nullopt;
    if (!bookmarks) {
        Log::write(kUnreadable); // the previous copy stays
        return false;
    }
    // Without a container there is nothing to copy to, and nothing to say.
    auto copy = SafariShared::url(SafariShared::bookmarksFile);
    auto written = SafariShared::write(*bookmarks, SafariShared::bookmarksFile);
    if (copy && !written) Platform::reportWriteFailure(*copy, written.cause);
    return true;
}

} // namespace Kestrova
