#pragma once
// One live-lab request line, read into the command it names, that command's arguments, the
// report file it writes and the line logged once it is written. Pure: no file, log or setting is
// touched, so the runner and its tests read a line the same way.
//
// Words are cut at U+0020 only (a tab or a line feed stays inside its word). Numbers are an
// optional sign and decimal digits that fit the position's width; anything else, and a missing
// word, is the position's default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Kestrova::LiveRequest {

struct ClickTest {
    bool operator==(const ClickTest&) const = default;
};
struct EscCompare {
    bool operator==(const EscCompare&) const = default;
};
struct FinderEsc {
    bool operator==(const FinderEsc&) const = default;
};
struct Island {
    bool operator==(const Island&) const = default;
};
// The probe of every ordinary application's accessibility shape.
struct Probe {
    bool operator==(const Probe&) const = default;
};
struct LeaveField {
    std::string key = "textedit";
    bool operator==(const LeaveField&) const = default;
};
// The live probe takes the whole word list, the command word included.
struct LiveProbe {
    std::vector<std::string> parts;
    bool operator==(const LiveProbe&) const = default;
};
struct VisualTrace {
    std::string key = "textedit";
    std::int64_t count = 20;
    std::uint64_t seed = 1;
    std::int64_t steps = 12;
    std::uint32_t gap = 160000; // microseconds, always
    bool typed = false;
    bool fast = false;
    std::uint32_t fastGap = 20000;
    bool operator==(const VisualTrace&) const = default;
};
struct Experiment {
    std::string key;
    std::string name = "offsets";
    bool operator==(const Experiment&) const = default;
};
struct Trace {
    std::string key = "textedit";
    std::int64_t count = 20;
    std::uint64_t seed = 1;
    std::int64_t steps = 30;
    std::string mode = "move";
    bool fast = false;
    std::uint32_t gap = 12000; // microseconds
    bool typed = false;
    bool external = false;
    bool operator==(const Trace&) const = default;
};
// The random differential test, the form of every line whose first word is no command.
struct Differential {
    std::string key;
    std::int64_t count = 200;
    std::uint64_t seed = 1;
    bool operator==(const Differential&) const = default;
};

using Command = std::variant<ClickTest, LeaveField, EscCompare, FinderEsc, Island, LiveProbe, VisualTrace,
                             Experiment, Trace, Probe, Differential>;

struct Request {
    Command command;
    std::string reportName;                // a file name in the support folder
    std::optional<std::string> finishLine; // logged after the report is written
    // A word that names the report or goes into a log line is not a plain name: the request is
    // not run and writes nothing.
    bool unsafeName = false;
};

// The target "exp" uses when its line names none.
inline constexpr const char* experimentDefaultKey = "quill";

Request parse(std::string_view line);

// The line's words: cut at U+0020, empty ones dropped.
std::vector<std::string> words(std::string_view line);

// A word that may name a file or a log line: 1 to 64 letters, digits, ".", "_" and "-", not
// starting with ".".
bool isPlainName(std::string_view word);

// The one number reader: an optional sign and decimal digits, within the type's range.
std::optional<std::int64_t> readInt64(std::string_view word);
std::optional<std::uint64_t> readUInt64(std::string_view word);
std::optional<std::uint32_t> readUInt32(std::string_view word);

} // namespace Kestrova::LiveRequest
