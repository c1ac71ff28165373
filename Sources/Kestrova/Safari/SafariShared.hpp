#pragma once
// What the application and its Safari extension's handler share: three small JSON files in the
// App Group container both may open. The application writes the state and the bookmarks copy, the
// handler writes the usage record; neither ever calls the other.
//
// Files are compact JSON with the fields in the order below; reading is strict (every field
// present with its JSON type, integers where a field is an integer, a count from 0 to the largest
// 64-bit value, nesting and size within the bounds of Platform/Outside.hpp), and members a reader
// does not know are ignored. Writes are atomic (a temporary in the same folder, renamed over the old file),
// so a reader in the other process sees the old or the new file, never part of one.

#include "Platform/Files.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::SafariShared {

// Build settings: the App Group both deliverables are entitled to, and the extension's bundle
// identifier, by which the application asks Safari about it.
extern const std::string_view appGroup;
extern const std::string_view extensionBundleID;

inline constexpr std::string_view stateFile = "safari-state.json";
inline constexpr std::string_view usageFile = "safari-usage.json";
inline constexpr std::string_view bookmarksFile = "safari-bookmarks.json";

// The look of the link labels the web extension draws.
struct LabelLook {
    std::string text;       // "#000000"
    std::string background; // hex
    std::string border;     // hex
    double borderAlpha = 0;
    long long radius = 0;
    double opacity = 0;
    long long fontSize = 0;
    bool operator==(const LabelLook&) const = default;
};

struct State {
    bool enabled = false;
    double updatedAt = 0; // seconds since 1970
    std::string hintChars;
    LabelLook label;
    bool bookmarks = false;
    std::string appVersion;
    bool operator==(const State&) const = default;
};

struct Usage {
    double lastUse = 0; // seconds since 1970
    long long count = 0;
    bool operator==(const Usage&) const = default;
};

struct Bookmark {
    std::string title;
    std::string url;
    bool operator==(const Bookmark&) const = default;
};
using Bookmarks = std::vector<Bookmark>;

// "~/Library/Group Containers/<appGroup>", absent when the system gives none.
std::optional<std::string> container();
// A file inside the container; absent without one.
std::optional<std::string> url(std::string_view name);

std::string encode(const State& state);
std::string encode(const Usage& usage);
std::string encode(const Bookmarks& bookmarks);
template <class Record> std::optional<Record> decode(std::string_view bytes);
template <> std::optional<State> decode<State>(std::string_view bytes);
template <> std::optional<Usage> decode<Usage>(std::string_view bytes);
template <> std::optional<Bookmarks> decode<Bookmarks>(std::string_view bytes);

// A usage record is believed only when its time lies between 2001 and a day after `now` (seconds
// since 1970); past that it counts as unreadable, so that a damaged time cannot stop the counting.
bool isPlausible(const Usage& usage, double now);

// True when the file was written; otherwise false with the cause.
Platform::Files::Written write(const State& state, std::string_view name);
Platform::Files::Written write(const Usage& usage, std::string_view name);
Platform::Files::Written write(const Bookmarks& bookmarks, std::string_view name);

// The file's bytes; absent without a container or without a readable regular file (a link is
// not followed, and a file larger than any record could be is refused).
std::optional<std::string> readBytes(std::string_view name);
// Absent as above, or when the file does not decode.
template <class Record> std::optional<Record> read(std::string_view name) {
    auto bytes = readBytes(name);
    if (!bytes) return std::nullopt;
    return decode<Record>(*bytes);
}

} // namespace Kestrova::SafariShared
