/*
 * Turns one text line into a request without touching anything outside the process. The line is
 * cut into words, the first word picks a reader from a table, and the differential reader takes
 * the line when no entry matches. The reader fills the arguments by position, falling back to
 * defaults, and builds the report name and finish line. It also lists the words it put into them;
 * parse checks that list last and sets a flag instead of failing. The number readers share one
 * digit scanner and differ only in the range they accept.
 */
#include "Kestrova/LiveLab/Request.hpp"

#include <algorithm>
#include <limits>

namespace Kestrova::LiveRequest {

namespace {

// Sign and magnitude stay apart so that one scan serves signed and unsigned types; the range of
// the wanted type is applied afterwards.
struct Signed {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// Sign and digits only; absent when there are no digits, something else, or more than 64 bits.
std::optional<Signed> readDigits(std::string_view word) {
    Signed number;
    // At most one sign is taken off, so "+-5" fails on its second sign and a lone "-" is left
    // empty and counts as absent.
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        number.negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (word.empty()) return std::nullopt;
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap unnoticed. With
        // 1844674407370955161 read so far, a 5 still fits and gives the 64-bit maximum, while a 6
        // lowers the limit to 1844674407370955160 and is refused.
        if (number.magnitude > (most - digit) / 10) return std::nullopt;
        number.magnitude = number.magnitude * 10 + digit;
    }
    return number;
}

template <class Unsigned> std::optional<Unsigned> readUnsigned(std::string_view word) {
    auto number = readDigits(word);
    // Compared before the cast, so 4294967296 is absent for 32 bits instead of wrapping to 0.
    if (!number || number->magnitude > std::numeric_limits<Unsigned>::max()) return std::nullopt;
    // "-0" is zero; any other negative number does not fit.
    if (number->negative && number->magnitude != 0) return std::nullopt;
    return static_cast<Unsigned>(number->magnitude);
}

// The words of one line by position, 0 being the command.
struct Words {
    std::vector<std::string> all;

    std::optional<std::string> at(std::size_t position) const {
        if (position >= all.size()) return std::nullopt;
        return all[position];
    }
    std::string text(std::size_t position, std::string fallback) const {
        return at(position).value_or(std::move(fallback));
    }
    // A word that is there but unreadable gives the fallback just as a missing one does: "trace
    // notes typed" keeps the default count of 20 and still turns typed on.
    std::int64_t int64(std::size_t position, std::int64_t fallback) const {
        auto word = at(position);
        return word ? readInt64(*word).value_or(fallback) : fallback;
    }
    std::uint64_t uint64(std::size_t position, std::uint64_t fallback) const {
        auto word = at(position);
        return word ? readUInt64(*word).value_or(fallback) : fallback;
    }
    std::uint32_t uint32(std::size_t position, std::uint32_t fallback) const {
        auto word = at(position);
        return word ? readUInt32(*word).value_or(fallback) : fallback;
    }
    // Looks at every position, the key included, so a flag word works wherever it stands in the
    // line.
    bool has(std::string_view word) const { return std::find(all.begin(), all.end(), word) != all.end(); }
};

// Each reader fills the request from the words: the command's arguments, its report file and
// finish line, and the words that name either.
struct Reading {
    Request request;
    // Words of the line that went into the report name or a log line. A reader that uses another
    // word there must list it here too, or parse will not check it.
    std::vector<std::string> names;
};
using Reader = Reading (*)(const Words&);

// For commands whose report name is a constant: the name list stays empty, so parse has nothing to
// refuse.
Reading fixed(Command command, std::string report, std::optional<std::string> finish = std::nullopt) {
    return {{std::move(command), std::move(report), std::move(finish)}, {}};
}

Reading clickTest(const Words&) {
    return fixed(ClickTest{}, "live-clicktest.log");
}
Reading escCompare(const Words&) {
    return fixed(EscCompare{}, "live-esccompare.log");
}
Reading finderEsc(const Words&) {
    return fixed(FinderEsc{}, "live-finderesc.log");
}
Reading island(const Words&) {
    return fixed(Island{}, "live-island.log", "live island test finished");
}
Reading probe(const Words&) {
    return fixed(Probe{}, "live-probe.log");
}
Reading liveProbe(const Words& words) {
    return fixed(LiveProbe{words.all}, "live-lprobe.log");
}

Reading leaveField(const Words& words) {
    LeaveField arguments{words.text(1, "textedit")};
    // The key is still unchecked here, so "a/b" gives a report name with a slash; parse flags the
    // request afterwards because the key is listed.
    auto report = "live-leavefield-" + arguments.key + ".log";
    return {{arguments, report, std::nullopt}, {arguments.key}};
}

Reading visualTrace(const Words& words) {
    VisualTrace arguments;
    // Passing the struct's own value as the fallback keeps each default in one place, the header.
    arguments.key = words.text(1, arguments.key);
    arguments.count = words.int64(2, arguments.count);
    arguments.seed = words.uint64(3, arguments.seed);
    arguments.steps = words.int64(4, arguments.steps);
    arguments.typed = words.has("typed");
    arguments.fast = words.has("fast");
    // The fast gap is whatever the line ends with, when that reads as a number.
    arguments.fastGap = words.uint32(words.all.size() - 1, arguments.fastGap);
    auto report = "live-vtrace-" + arguments.key + ".log";
    auto finish = "live vtrace " + arguments.key + " finished";
    return {{arguments, report, finish}, {arguments.key}};
}

Reading experiment(const Words& words) {
    // Both words become part of the file name and both are listed for the check: "exp notes
    // carets" gives "live-exp-notes-carets.log".
    Experiment arguments{words.text(1, experimentDefaultKey), words.text(2, "offsets")};
    auto report = "live-exp-" + arguments.key + "-" + arguments.name + ".log";
    return {{arguments, report, std::nullopt}, {arguments.key, arguments.name}};
}

Reading trace(const Words& words) {
    Trace arguments;
    arguments.key = words.text(1, arguments.key);
    arguments.count = words.int64(2, arguments.count);
    arguments.seed = words.uint64(3, arguments.seed);
    arguments.steps = words.int64(4, arguments.steps);
    arguments.mode = words.text(5, arguments.mode);
    // Unlike typed and external, fast counts only at position 6, with the gap after it, as in
    // "trace notes 5 1 30 mixed fast 8000". On a shorter line the absent word compares unequal,
    // giving false.
    arguments.fast = words.at(6) == "fast";
    arguments.gap = words.uint32(7, arguments.gap);
    arguments.typed = words.has("typed");
    arguments.external = words.has("external");
    auto report = "live-trace-" + arguments.key + (arguments.external ? "-external" : "") + ".log";
    auto finish = "live trace " + arguments.key + " finished";
    // The mode is passed on as it stands and shows in the run's log line.
    return {{arguments, report, finish}, {arguments.key, arguments.mode}};
}

Reading differential(const Words& words) {
    // There is no command word, so positions start at 0: "notes 50 7" is key, count and seed, and
    // an empty line gives textedit, 200 and 1.
    Differential arguments{words.text(0, "textedit"), words.int64(1, 200), words.uint64(2, 1)};
    auto report = "live-" + arguments.key + ".log";
    auto finish = "live test " + arguments.key + " finished";
    return {{arguments, report, finish}, {arguments.key}};
}

struct Entry {
    std::string_view word;
    Reader read;
};

// Compared exactly and in this order; the first match wins.
constexpr Entry kCommands[] = {
    {"clicktest", clickTest}, {"leavefield", leaveField}, {"esccompare", escCompare},
    {"finderesc", finderEsc}, {"island", island},         {"lprobe", liveProbe},
    {"vtrace", visualTrace},  {"exp", experiment},        {"trace", trace},
    {"probe", probe},
};

} // namespace

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= line.size()) {
        auto end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        // Neighbouring, leading and trailing spaces make empty pieces, which are dropped here: "a
        // b " gives just "a" and "b".
        if (end > start) found.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

bool isPlainName(std::string_view word) {
    // With "/" not accepted below and a leading "." refused, a plain name cannot lead out of its
    // folder. The size is in bytes.
    if (word.empty() || word.size() > 64 || word.front() == '.') return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

std::optional<std::int64_t> readInt64(std::string_view word) {
    auto number = readDigits(word);
    if (!number) return std::nullopt;
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!number->negative) {
        if (number->magnitude > most) return std::nullopt;
        return static_cast<std::int64_t>(number->magnitude);
    }
    // The negative side reaches one further than the positive. That lowest value is returned
    // directly, because negating it as a signed number would overflow.
    if (number->magnitude > most + 1) return std::nullopt;
    if (number->magnitude == most + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(number->magnitude);
}

std::optional<std::uint64_t> readUInt64(std::string_view word) {
    return readUnsigned<std::uint64_t>(word);
}

std::optional<std::uint32_t> readUInt32(std::string_view word) {
    return readUnsigned<std::uint32_t>(word);
}

Request parse(std::string_view line) {
    Words all{words(line)};
    Reader read = differential;
    // Calling front() on an empty list is undefined, so an empty line skips the table and keeps
    // the differential reader.
    if (!all.all.empty())
        for (const auto& entry : kCommands)
            if (entry.word == all.all.front()) {
                read = entry.read;
                break;
            }
    auto reading = read(all);
    reading.request.unsafeName = std::any_of(reading.names.begin(), reading.names.end(),
                                             [](const std::string& name) { return !isPlainName(name); });
    // The request is a member of a local, which a plain return would copy; the explicit move
    // avoids that.
    return std::move(reading.request);
}

} // namespace Kestrova::LiveRequest
