// The accessibility experiments: fixed texts written into a live field, the caret put by
// attribute writes, text markers or posted keys, and what the field answers back written down,
// to see how one application's field takes the calls Vim mode relies on.

#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/LiveLab/LabField.hpp"
#include "Kestrova/SelfTest/KeyPoster.hpp"
#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Files.hpp"
#include "Platform/Utf.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace Kestrova {

namespace {

using Platform::AXError;
using Platform::AXValue;
using Platform::Element;
using Platform::Range;
using Platform::TextMarker;

namespace Key {
// Virtual key codes name places on the keyboard, not letters: code 6 types "z" on a US layout but
// "y" on a German one. The experiments therefore print the text that arrived and do not compare it
// with a fixed letter.
constexpr std::uint16_t right = 124, up = 126, down = 125, z = 6, returnKey = 36;
constexpr std::uint64_t shift = 0x20000;
} // namespace Key

constexpr int deepest = 4; // the deepest level `dump` writes
// Bounds the marker walk in `endMarkers`, should a field keep answering with a next marker. The
// longest text there, "ab\ncd\n\n", has 7 units and so 8 places, which leaves room to see steps
// beyond the end.
constexpr int endMarkerSteps = 12;
// The same bound for `typedStruct`, whose longest text also has 8 places.
constexpr int typedMarkerSteps = 14;
// Stands for a value that could not be read, so that the report keeps it apart from an empty text.
const std::string nilText = "<nil>";

// Text forms ------------------------------------------------------------------------------------

std::int64_t utf16Length(const std::string& text) {
    // Accessibility ranges count UTF-16 units, not bytes or characters. An emoji outside the basic
    // plane counts as 2, so loops over this length also try the place between its halves.
    return static_cast<std::int64_t>(Platform::toUtf16(text).size());
}

std::string decimal(std::int64_t number) {
    return std::to_string(number);
}

// Between double quotes; backslash and quotes escaped, the common controls as \n \r \t \0, and
// every other control character as \u{XXXX}, so one text stays on one line of the report.
std::string debugForm(const std::string& text) {
    std::string out = "\"";
    // Taken by code point, not by byte, so that letters beyond ASCII come out whole and the tests
    // for control characters cannot hit part of one.
    for (char32_t point : Unicode::codePoints(text)) {
        // Each `continue` goes on with the next character of the loop; only characters without a
        // short escape leave the switch and reach the test below.
        switch (point) {
        case '\\':
            out += "\\\\";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\'':
            out += "\\'";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case 0:
            out += "\\0";
            continue;
        default:
            break;
        }
        if (point < 0x20 || (point >= 0x7F && point < 0xA0)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(point));
            out += buffer;
            continue;
        }
        out += Unicode::fromCodePoint(point);
    }
    return out + "\"";
}

// Location first, then length: "6,1" is one unit selected at 6, "6,0" a caret. `offsets` compares
// the start of `caret()` with this form, so a change here has to be made there too.
std::string rangeForm(Range range) {
    return decimal(range.location) + "," + decimal(range.length);
}

std::string rangeOrNil(const std::optional<Range>& range) {
    return range ? rangeForm(*range) : "nil";
}

// Drops the length, so a caret at 4 and a block at 4 read the same; use `rangeOrNil` where the
// difference matters.
std::string locationOrNil(const std::optional<Range>& range) {
    return range ? decimal(range->location) : "nil";
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? std::string(separator) : std::string()) + parts[i];
    return out;
}

std::string listForm(const std::vector<std::string>& items) {
    std::vector<std::string> shown;
    for (auto& item : items)
        shown.push_back(debugForm(item));
    return "[" + joined(shown, ", ") + "]";
}

// Whole numbers print without a fraction, so 3.0 gives "3" and 0.5 stays "0.5". The limit lies
// just under 2^53, up to which a double holds each whole number exactly, and keeps the cast in
// range; 1e16 prints as "1e+16". Infinity and NaN fail the first test and never reach the cast.
std::string numberForm(double number) {
    if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9.0e15)
        return decimal(static_cast<std::int64_t>(number));
    std::ostringstream out;
    out << number;
    return out.str();
}

// A platform value as it comes: strings as they are, numbers in decimal, lists in brackets.
std::string described(const AXValue& value) {
    // Tries one type after another and calls itself for the items of a list, so nested lists come
    // out in nested brackets. Strings are not quoted: a list item holding ", " looks like two
    // items. A type not tried here gives "?".
    if (auto* text = value.get<std::string>()) return *text;
    if (auto* number = value.get<double>()) return numberForm(*number);
    if (auto* truth = value.get<bool>()) return flag(*truth);
    if (auto* range = value.get<Range>()) return rangeForm(*range);
    if (auto* list = value.get<Platform::AXArray>()) {
        std::vector<std::string> items;
        for (auto& item : *list)
            items.push_back(described(item));
        return "[" + joined(items, ", ") + "]";
    }
    if (value.get<Element>()) return "<element>";
    if (value.get<TextMarker>()) return "<text marker>";
    if (value.get<Platform::TextMarkerRange>()) return "<text marker range>";
    return "?";
}

std::optional<std::string> numberAttribute(Element element, std::string_view attribute) {
    // Absent both when the attribute cannot be read and when it holds something other than a
    // number; `describedAttribute` shows such a value instead.
    auto value = AX::value(element, attribute);
    if (!value || !value->get<double>()) return std::nullopt;
    return numberForm(*value->get<double>());
}

// Any attribute's value as it comes; "-" when it cannot be read.
std::string describedAttribute(Element element, std::string_view attribute) {
    auto value = AX::value(element, attribute);
    return value ? described(*value) : "-";
}

// A DOM class list joined by "."; absent when it is not a list of strings.
std::optional<std::string> classNames(Element element) {
    // One item that is not a string makes the whole list absent, so no partial class list is
    // reported. An empty list is still a list and gives an empty text.
    auto value = AX::value(element, "AXDOMClassList");
    auto* list = value ? value->get<Platform::AXArray>() : nullptr;
    if (!list) return std::nullopt;
    std::vector<std::string> names;
    for (auto& item : *list) {
        auto* name = item.get<std::string>();
        if (!name) return std::nullopt;
        names.push_back(*name);
    }
    return joined(names, ".");
}

// The accessibility error codes as the platform numbers them.
int errorCode(AXError error) {
    // The report shows the platform's own number, which can be looked up, so the mapping must
    // follow the platform's values and not the order of the enumerators.
    switch (error) {
    case AXError::Success:
        return 0;
    case AXError::Failure:
        return -25200;
    case AXError::IllegalArgument:
        return -25201;
    case AXError::InvalidElement:
        return -25202;
    case AXError::CannotComplete:
        return -25204;
    case AXError::AttributeUnsupported:
        return -25205;
    case AXError::ActionUnsupported:
        return -25206;
    case AXError::NotImplemented:
        return -25208;
    case AXError::APIDisabled:
        return -25211;
    case AXError::NoValue:
        return -25212;
    case AXError::ParameterizedAttributeUnsupported:
        return -25213;
    }
    // Reached by a value that no case names; it is reported with the number of the general
    // failure.
    return -25200;
}

// One run on one field -------------------------------------------------------------------------

class Bench {
  public:
    // A bench ties one field and its process to the report of one experiment. The experiments
    // share it by reference, change the field through it and append their lines with `add`. It
    // puts nothing back: the field's first text is the business of `LiveLab::experiment`.
    Bench(Element field, int pid) : field_(field), pid_(pid) {}

    Element field() const { return field_; }
    int pid() const { return pid_; }
    std::string report;

    void add(const std::string& text) { report += text; }
    // Blocks the calling thread. It is static because `LiveLab::experiment` also waits before it
    // has a bench.
    static void wait(double seconds) { Platform::sleepFor(Platform::seconds(seconds)); }

    // The answer of the write is dropped on purpose of the design here: an experiment learns what
    // became of the text by reading it back.
    void set(const std::string& text) { Platform::accessibility().setAttribute(field_, "AXValue", text); }
    std::optional<std::string> read() const { return AX::string(field_, "AXValue"); }
    // The text as `TextBridge` sees it, where `read` gives the raw attribute. The two can differ,
    // for example when an empty editor shows its placeholder as its value; `roundTrip` prints both
    // if they do.
    std::optional<std::string> model() const { return TextBridge::currentValue(field_); }
    std::optional<Range> range() const { return AX::range(field_, "AXSelectedTextRange"); }

    // A negative position is no place in any text: it is refused here, and the run goes on.
    bool setRange(long long location, long long length,
                  const std::optional<std::string>& text = std::nullopt) {
        // `endArrow` passes the location -1 and `typedMap` the length -1 when a field reads back
        // empty. Both end here with false.
        if (location < 0 || length < 0) return false;
        return AX::setRange(field_, location, length, text);
    }

    std::string caret() const {
        // Gives a form such as "6,0 line=1", or "line=-" when the field has no line number.
        // Without a readable selection it is just "nil", which matches no expected place.
        auto selection = range();
        if (!selection) return "nil";
        return rangeForm(*selection) +
               " line=" + numberAttribute(field_, "AXInsertionPointLineNumber").value_or("-");
    }

    std::optional<AXValue> ask(std::string_view query, const AXValue& parameter) const {
        // A call that succeeds but brings no value counts as no answer, so callers need to test
        // only for absence and then for the type they want.
        AXValue value;
        if (Platform::accessibility().copyParameterizedAttribute(field_, query, parameter, value) !=
                AXError::Success ||
            value.isNone())
            return std::nullopt;
        return value;
    }

    std::string markerLine(const TextMarker& marker) const {
        auto line = ask("AXLineForTextMarker", marker);
        return line && line->get<double>() ? numberForm(*line->get<double>()) : "nil";
    }

    std::optional<TextMarker> next(const TextMarker& marker) const {
        // The marker walks end when this is absent, be it that the document ends or that the field
        // does not know the query.
        auto answer = ask("AXNextTextMarkerForTextMarker", marker);
        if (!answer || !answer->get<TextMarker>()) return std::nullopt;
        return *answer->get<TextMarker>();
    }

    // The collapsed range at the marker, written as the marker selection; false when the range
    // cannot be made or the write fails.
    bool selectMarker(const TextMarker& marker) {
        // The same marker at both ends makes a range of no length, which is a caret. The marker
        // selection takes a range, so a lone marker could not be written.
        auto collapsed = TextMarkers::range(field_, marker, marker);
        return collapsed && Platform::accessibility().setAttribute(field_, "AXSelectedTextMarkerRange",
                                                                   *collapsed) == AXError::Success;
    }

    std::string distance(const std::optional<TextMarker>& from, const std::optional<TextMarker>& to) const {
        // Takes optionals so that the result of a failed lookup can be passed straight on; a
        // missing end or a failed count both print as "nil".
        if (!from || !to) return "nil";
        auto counted = TextMarkers::distance(field_, *from, *to);
        return counted ? decimal(*counted) : "nil";
    }

    std::string selectionStartLine() const {
        // Asks for the line of the selection's first marker, so for a block it is the line where
        // the block starts.
        auto selection = TextMarkers::selection(field_);
        return selection ? markerLine(selection->first) : "nil";
    }

    // "[" + the values of a child's children joined by "|" ("·" for one without a string) + "]".
    static std::string block(const std::vector<Element>& inside) {
        std::vector<std::string> values;
        for (auto& element : inside)
            values.push_back(AX::string(element, "AXValue").value_or("\u00B7"));
        return "[" + joined(values, "|") + "]";
    }

    std::string childBlocks() const {
        // Blocks follow each other without a blank: two children holding "ab" and "cd" give
        // "[ab][cd]". `paragraphs` writes the same as "[ab] [cd]" and reads the attribute
        // AXChildren itself.
        std::string blocks;
        for (auto& child : AX::children(field_))
            blocks += block(AX::children(child));
        return blocks;
    }

    std::string paragraphs() const {
        std::vector<std::string> blocks;
        for (auto& child : AX::children(field_)) {
            std::vector<Element> inside;
            if (auto value = AX::value(child, "AXChildren"))
                if (auto* list = value->get<Platform::AXArray>())
                    for (auto& item : *list)
                        if (auto* element = item.get<Element>()) inside.push_back(*element);
            // A child whose own children cannot be read, or that has none, still adds "[]". The
            // number of blocks thus equals the number of children, and an empty paragraph stays
            // visible.
            blocks.push_back(block(inside));
        }
        return joined(blocks, " ");
    }

    void dump(Element element, int depth) {
        // The field is level 0, so five levels are written, 0 to 4. Without this stop a large or
        // circular tree would go on and on.
        if (depth > deepest) return;
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        line += AX::string(element, "AXRole").value_or("?");
        if (auto value = AX::string(element, "AXValue")) line += " value=" + debugForm(*value);
        if (auto names = classNames(element)) line += " classes=" + *names;
        if (auto description = AX::string(element, "AXDescription"))
            line += " desc=" + debugForm(*description);
        if (auto title = AX::string(element, "AXTitle")) line += " title=" + debugForm(*title);
        add(line + "\n");
        for (auto& child : AX::children(element))
            dump(child, depth + 1);
    }

    // Keys go only to the target: with another application in front they would land in the
    // user's text there. Answers what the key's line then says: nothing, or that it was skipped.
    std::string post(std::uint16_t keyCode, std::uint64_t flags = 0) {
        // Asked again for each key, since the user may change applications in the middle of an
        // experiment. A key held back is not sent later; the experiment goes on, and its line
        // carries the note.
        if (!LabField::isFrontmost(pid_)) return " (key skipped: " + LabField::notFrontmost + ")";
        KeyPoster::post(keyCode, flags);
        return "";
    }

    // The `typed` experiments fill the field this way instead of through `set`, so that their
    // results can be held against those of a plain value write.
    void fill(const std::string& text) { LiveLab::fill(field_, text, true); }

  private:
    Element field_;
    int pid_ = 0;
};

// The experiments --------------------------------------------------------------------------------

void offsets(Bench& b) {
    // Puts the caret at each offset from 0 to the text's length, the end included, and reads it
    // twice: soon after the write and once the field has had time to move it again. The offsets
    // run over the text as written, not as read back.
    for (std::string text :
         {"abcdefghij\n\nabcdefghij", "ab\n\n\ncd", "ab\ncd\n", "line one\nline two\nline three"}) {
        b.set(text);
        Bench::wait(0.4);
        auto back = b.read().value_or(nilText);
        b.add("\ntext " + LabField::shown(text) + " -> value read back " + LabField::shown(back) + " (" +
              decimal(utf16Length(back)) + " vs " + decimal(utf16Length(text)) + ")\n");
        b.add("  caret after write: " + b.caret() + "\n");
        for (std::int64_t i = 0; i <= utf16Length(text); ++i) {
            b.setRange(i, 0);
            Bench::wait(0.03);
            auto soon = b.caret();
            Bench::wait(0.35);
            auto later = b.caret();
            auto put = decimal(i) + ",0";
            // Both reads must begin with the place as put, for example "1,0". The comma keeps
            // "11,0" from passing for it, and "1,1" fails as well: a block is not accepted for a
            // caret here, unlike in `setRange`.
            bool kept = soon.starts_with(put) && later.starts_with(put);
            b.add("  set " + decimal(i) + ": after 30ms " + soon + " | after 380ms " + later +
                  (kept ? "" : "   <<<") + "\n");
        }
    }
}

void valueWrite(Bench& b) {
    // Each case stands for a deletion in front of the caret. Taking the "a" from "ab\n\ncd" moves
    // the empty line from offset 3 to 2 and the start of "cd" from 4 to 3; the experiment shows
    // where the field leaves the caret and whether it takes the corrected place.
    const std::pair<std::string, long long> cases[] = {
        {"abcdefghij\nabcdefghij\nabcdefghij", 6}, {"ab\n\ncd", 3}, {"ab\n\ncd", 4}};
    for (auto& [text, caret] : cases) {
        b.set(text);
        Bench::wait(0.4);
        b.setRange(caret, 0);
        Bench::wait(0.4);
        b.add("\nbefore write, caret set to " + decimal(caret) + ": " + b.caret() + "\n");
        auto shorter = text;
        // Each of the texts begins with "ab". A new case must contain it too, or `replace` would
        // be given a position outside the string and throw.
        shorter.replace(shorter.find("ab"), 2, "b");
        b.set(shorter);
        // Read without a wait, to catch the caret before the field has reacted; a pause here would
        // hide a jump that the line for 100ms is there to show.
        b.add("  immediately after value write: " + b.caret() + "\n");
        Bench::wait(0.1);
        b.add("  100ms: " + b.caret() + "\n");
        // One unit was deleted in front of the caret, so its place is one less: 6 becomes 5. The
        // lower bound matters for a case with the caret at 0.
        auto before = std::max<long long>(0, caret - 1);
        b.setRange(before, 0);
        Bench::wait(0.02);
        b.add("  after setRange(" + decimal(before) + ") 20ms: " + b.caret() + "\n");
        Bench::wait(0.4);
        b.add("  after setRange 420ms: " + b.caret() + "\n");
    }
}

void arrows(Bench& b) {
    for (std::string text : {"ab\n\ncd\nxyz", "ab\n\n\ncd"}) {
        b.set(text);
        Bench::wait(0.4);
        b.setRange(0, 0);
        Bench::wait(0.3);
        b.add("\ntext " + LabField::shown(text) + ": start " + b.caret() + "\n");
        // Once more than the text has units: the last press shows what Right does at the end.
        for (std::int64_t i = 1; i <= utf16Length(text) + 1; ++i) {
            // The note is kept and printed after the caret, so a line whose key was held back is
            // not taken for a caret that refused to move.
            auto skipped = b.post(Key::right);
            Bench::wait(0.25);
            b.add("  Right #" + decimal(i) + ": " + b.caret() + skipped + "\n");
        }
        // The presses go on from where the last one left the caret: Up starts where the Right
        // presses ended, and Down where Up did. Nothing is set back in between.
        for (auto [name, code] : {std::pair{"Up", Key::up}, std::pair{"Down", Key::down}})
            for (int k = 1; k <= 3; ++k) {
                auto skipped = b.post(code);
                Bench::wait(0.25);
                b.add(std::string("  ") + name + " #" + decimal(k) + ": " + b.caret() + skipped + "\n");
            }
    }
}

void who(Bench& b) {
    auto field = b.field();
    // This experiment only reads. The node id and the marker selection tell which kind of engine
    // is behind the field, and the frameworks in the bundle tell what the application is built
    // with.
    auto node = AX::value(field, "ChromeAXNodeId");
    b.add("ChromeAXNodeId: " + (node ? "Optional(" + described(*node) + ")" : std::string("nil")) +
          "  markers: " + flag(AX::value(field, "AXSelectedTextMarkerRange").has_value()) + "\n");
    b.add("DOM id " + AX::string(field, "AXDOMIdentifier").value_or("-") + " classes " +
          classNames(field).value_or("-") + "\n");
    std::vector<std::string> roles;
    for (auto& child : AX::children(field))
        roles.push_back(AX::string(child, "AXRole").value_or("?"));
    b.add("children " + listForm(roles) + "\n");
    auto bundle = TextBridge::bundlePath(b.pid());
    b.add("bundle " + bundle.value_or("?") + "\n");
    auto frameworks = Platform::Files::list(bundle.value_or("") + "/Contents/Frameworks");
    // A folder's listing has no order to rely on; sorted, the lists of two runs can be compared.
    std::sort(frameworks.begin(), frameworks.end());
    b.add("frameworks " + joined(frameworks, ", ") + "\n");
}

void names(Bench& b) {
    auto& accessibility = Platform::accessibility();
    std::vector<std::string> attributes, parameterized;
    // A failed call prints as an empty list, the same as a field that names no attributes.
    if (accessibility.copyAttributeNames(b.field(), attributes) != AXError::Success) attributes.clear();
    if (accessibility.copyParameterizedAttributeNames(b.field(), parameterized) != AXError::Success)
        parameterized.clear();
    b.add("attributes: " + joined(attributes, ", ") + "\n");
    b.add("parameterized: " + joined(parameterized, ", ") + "\n");
}

void markers(Bench& b) {
    for (std::string text : {"ab\n\ncd\nxyz", "ab\n\n\ncd", "ab\ncd\n"}) {
        b.set(text);
        Bench::wait(0.4);
        // An unreadable value counts as empty, so the loop below tries just the offsets 0 and 1.
        auto value = b.read().value_or("");
        b.add("\ntext " + LabField::shown(text) + " value " + LabField::shown(value) + " (" +
              decimal(utf16Length(value)) + ")\n");
        auto start = TextMarkers::start(b.field()), end = TextMarkers::end(b.field());
        if (start && end) b.add("  document length by markers: " + b.distance(start, end) + "\n");
        // Goes one past the last place, where the walk is expected to end. For "ab\ncd\n" with 6
        // units, 0 to 6 are places and 7 should print "walk ended".
        for (std::int64_t i = 0; i <= utf16Length(value) + 1; ++i) {
            auto marker = TextMarkers::marker(b.field(), i);
            if (!marker) {
                b.add("  marker " + decimal(i) + ": nil (walk ended)\n");
                break;
            }
            bool set = b.selectMarker(*marker);
            Bench::wait(0.08);
            auto selection = TextMarkers::selection(b.field());
            // The caret set by marker is read back in two ways, as the selected range and as the
            // distance from the start marker. Where the numbers on one line part, the field counts
            // ranges and markers differently, often at empty lines.
            auto offset = b.distance(TextMarkers::start(b.field()),
                                     selection ? std::optional(selection->first) : std::nullopt);
            b.add("  marker " + decimal(i) + ": set=" + flag(set) + " -> AXSelectedTextRange " + b.caret() +
                  " | marker offset " + offset + "\n");
        }
    }
}

void setRange(Bench& b) {
    for (std::string text :
         {"abcdefghij\n\nabcdefghij", "ab\n\n\ncd", "line one\nline two\nline three", "x\n"}) {
        b.set(text);
        Bench::wait(0.4);
        auto value = b.read().value_or("");
        b.add("\ntext " + LabField::shown(text) + " value " + LabField::shown(value) + " (" +
              decimal(utf16Length(value)) + ")\n");
        int mismatches = 0;
        for (std::int64_t i = 0; i <= utf16Length(value); ++i) {
            auto began = Platform::Clock::now();
            // The text read back goes along with the offset, where `offsets` passes none, so the
            // two experiments show both ways of calling `AX::setRange`.
            bool ok = b.setRange(i, 0, value);
            // Times the call alone, without the reads. The cast cuts toward zero, so anything
            // under a millisecond prints as 0ms.
            auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Platform::Clock::now() - began);
            auto now = b.range();
            Bench::wait(0.25);
            // The second read finds a caret that was accepted at first and then moved by the
            // field; both must be at `i` to count as good.
            auto later = b.range();
            // Only the place counts here: a caret read back as a one-unit block is where it was put.
            bool good = now && later && now->location == i && later->location == i;
            if (!good) ++mismatches;
            b.add("  set " + decimal(i) + ": ok=" + flag(ok) + " " + decimal(took.count()) + "ms read now " +
                  rangeOrNil(now) + " later " + rangeOrNil(later) + (good ? "" : "   <<<") + "\n");
        }
        b.add("  mismatches: " + decimal(mismatches) + "\n");
    }
}

void replaceSelection(Bench& b) {
    struct Case {
        std::string text;
        long long location, length;
    };
    // The cases delete a letter within a line, the first letter of a text, a line break and a line
    // with its break. If the field obeys, "ab\ncd" becomes "abcd" with 2,1 and "cd" with 0,3.
    const Case cases[] = {
        {"abcdefghij\nabcdefghij", 6, 1}, {"ab\n\ncd", 0, 1}, {"ab\ncd", 2, 1}, {"ab\ncd", 0, 3}};
    for (auto& c : cases) {
        b.set(c.text);
        Bench::wait(0.5);
        bool ok = b.setRange(c.location, c.length, c.text);
        Bench::wait(0.3);
        b.add("\ntext " + LabField::shown(c.text) + " select " + decimal(c.location) + "," +
              decimal(c.length) + " ok=" + flag(ok) + " -> " + b.caret() + "\n");
        // Writing an empty string over the selected text deletes it. The result code tells only
        // what the field answered; the reads below show whether and when the text changed.
        auto result = Platform::accessibility().setAttribute(b.field(), "AXSelectedText", std::string());
        b.add("  AXSelectedText set result " + decimal(errorCode(result)) + "\n");
        // The labels are nominal: the reads come about 0, 20, 40, 60, 210 and 360 ms after the write.
        for (int label : {0, 20, 60, 120, 250, 500}) {
            if (label != 0) Bench::wait(0.02);
            auto value = b.read().value_or(nilText);
            b.add("  +" + decimal(label) + "ms value " + LabField::shown(value) + " caret " + b.caret() +
                  "\n");
            if (label >= 120) Bench::wait(0.13);
        }
    }
}

void emptyTexts(Bench& b) {
    // Value and placeholder stand side by side because some editors give the placeholder as the
    // value while they are empty. The character count is a further witness to whether the field
    // holds text.
    for (std::string text : {"", "\n", "a", "a\n\n"}) {
        b.set(text);
        Bench::wait(0.5);
        auto value = b.read().value_or(nilText);
        auto placeholder = AX::string(b.field(), "AXPlaceholderValue").value_or(nilText);
        auto count = AX::value(b.field(), "AXNumberOfCharacters");
        b.add("wrote " + debugForm(text) + ": value " + debugForm(value) + " placeholder " +
              debugForm(placeholder) + " numberOfCharacters " +
              (count ? described(*count) : std::string("-")) + " caret " + b.caret() + "\n");
    }
}

void tree(Bench& b) {
    // An empty text and one with an empty paragraph, written out as trees: they show which
    // elements the field makes for a line without text.
    for (std::string text : {"", "a\n\nb"}) {
        b.set(text);
        Bench::wait(0.5);
        b.add("\nwrote " + debugForm(text) + "\n");
        b.dump(b.field(), 0);
    }
}

void roundTrip(Bench& b) {
    // The texts vary the number and place of line breaks, at the start, in the middle and at the
    // end, where fields tend to add or drop one.
    for (std::string text : {"x\n", "a\n\n", "x\n\ny", "\n", "\n\n", "a\n\n\n", "short\nagain\n\n",
                             "short\nagain\n\nZ", "a\n\nb\n", "ab\ncd\n", "ab\n\n", "ab\n\n\n\n", "\nab"}) {
        b.set(text);
        Bench::wait(0.45);
        auto model = b.model().value_or(nilText);
        auto raw = b.read().value_or(nilText);
        // "CHANGED" judges the model text against what was written. The raw value is added only
        // where it differs from the model, so a line without it means that both agree.
        b.add(debugForm(text) + " -> " + debugForm(model) + (model == text ? "" : "   <<< CHANGED") +
              (raw == model ? "" : " (raw " + debugForm(raw) + ")") + "  paragraphs " + b.childBlocks() +
              "\n");
    }
}

void endCaret(Bench& b) {
    for (std::string text : {"short\nagain\n\n", "ab\n\n", "a\n\n\n"}) {
        b.set(text);
        Bench::wait(0.5);
        auto value = b.model().value_or("");
        // The end comes from the text read back, not from the one written: if the field dropped a
        // break, the written length would lie outside its text.
        auto end = utf16Length(value);
        bool ok = b.setRange(end, 0, value);
        Bench::wait(0.4);
        auto selected = b.range();
        auto selection = TextMarkers::selection(b.field());
        b.add("\ntext " + debugForm(text) + " value " + debugForm(value) + " setRange(" + decimal(end) +
              ") ok=" + flag(ok) + " -> raw " + b.caret() + " | markers " + rangeOrNil(selected) +
              " marker line " + (selection ? b.markerLine(selection->first) : std::string("nil")) + "\n");
        // Zero means the caret is at the very end by the field's own markers, whatever the range
        // says.
        if (selection)
            b.add("  marker distance to document end: " +
                  b.distance(selection->first, TextMarkers::end(b.field())) + "\n");
        // The typed key is the final proof: the letter lands where the field really has its caret.
        // With the caret at the end of "ab\n\n" it comes after the second break.
        auto skipped = b.post(Key::z);
        Bench::wait(0.4);
        b.add("  after typing a key: value " + debugForm(b.model().value_or("")) + skipped + "\n");
    }
}

void endMarkers(Bench& b) {
    for (std::string text : {"ab\n\n", "ab\ncd\n\n"}) {
        b.set(text);
        Bench::wait(0.5);
        b.add("\ntext " + debugForm(text) + " value " + debugForm(b.model().value_or("")) + "\n");
        auto start = TextMarkers::start(b.field());
        if (!start) {
            b.add("no start\n");
            continue;
        }
        auto marker = *start;
        for (int k = 0; k < endMarkerSteps; ++k) {
            // The line is asked of the marker itself before it is selected, so it can be compared
            // with the line the field gives for its caret afterwards.
            auto line = b.markerLine(marker);
            b.selectMarker(marker);
            Bench::wait(0.15);
            b.add("  step " + decimal(k) + ": marker line " + line + " distance " +
                  b.distance(start, marker) + " -> caret AX " + b.caret() + " line-by-insertion " +
                  describedAttribute(b.field(), "AXInsertionPointLineNumber") + "\n");
            // Goes on from the marker and not from the caret, so a field that ignores the
            // selection does not hold up the walk.
            auto next = b.next(marker);
            if (!next) {
                b.add("  (no next)\n");
                break;
            }
            marker = *next;
        }
        // The end marker is fetched directly and tried on its own: the walk may stop short of it
        // or reach it in more steps than the text has units.
        if (auto end = TextMarkers::end(b.field())) {
            auto line = b.markerLine(*end);
            b.selectMarker(*end);
            Bench::wait(0.15);
            b.add("  END marker: line " + line + " distance " + b.distance(start, end) + " -> caret " +
                  b.caret() + "\n");
        }
    }
}

void endArrow(Bench& b) {
    for (std::string text : {"short\nagain\n\n", "ab\n\n"}) {
        b.set(text);
        Bench::wait(0.5);
        auto value = b.model().value_or("");
        // A field read back empty gives -1: printed as it is, never asked of the field.
        auto before = utf16Length(value) - 1;
        b.setRange(before, 0, value);
        Bench::wait(0.4);
        b.add("\ntext " + debugForm(text) + ": at " + decimal(before) + ": markers " +
              locationOrNil(b.range()) + "\n");
        // For "ab\n\n" the caret was put at 3, in front of the last break, so one Right should
        // bring it to 4, the last empty line. The letter typed next shows whether it got there.
        auto skipped = b.post(Key::right);
        Bench::wait(0.4);
        b.add("  after Right: markers " + locationOrNil(b.range()) + " line " + b.selectionStartLine() +
              skipped + "\n");
        skipped = b.post(Key::z);
        Bench::wait(0.4);
        b.add("  typed: " + debugForm(b.model().value_or("")) + skipped + "\n");
    }
}

void enter(Bench& b) {
    b.set("ab");
    Bench::wait(0.5);
    auto value = b.model().value_or("");
    b.setRange(utf16Length(value), 0, value);
    Bench::wait(0.3);
    b.add("start value " + debugForm(value) + " caret " + locationOrNil(b.range()) + "\n");
    b.add("paragraphs: " + b.paragraphs() + "\n");
    for (int k = 1; k <= 3; ++k) {
        // In many chat fields Return alone sends the text, while Shift+Return breaks the line.
        auto skipped = b.post(Key::returnKey, Key::shift);
        Bench::wait(0.4);
        // Read anew after each press, because the text grows; its length and the caret should go
        // up together by one for each break.
        value = b.model().value_or("");
        b.add("after shift+Return #" + decimal(k) + ": value " + debugForm(value) + " (" +
              decimal(utf16Length(value)) + ") caret " + locationOrNil(b.range()) +
              " paragraphs: " + b.paragraphs() + skipped + "\n");
    }
    auto skipped = b.post(Key::z);
    Bench::wait(0.4);
    value = b.model().value_or("");
    b.add("after typing a key: " + debugForm(value) + " caret " + locationOrNil(b.range()) +
          " paragraphs: " + b.paragraphs() + skipped + "\n");
}

void typedStruct(Bench& b) {
    for (std::string text : {"ab\n\ny", "ab\n\n\ny", "ab\ncd\n\n"}) {
        b.fill(text);
        Bench::wait(0.5);
        auto value = b.model().value_or("");
        b.add("\ntyped " + debugForm(text) + ": value " + debugForm(value) + " (" +
              decimal(utf16Length(value)) + ") paragraphs " + b.childBlocks() + "\n");
        auto start = TextMarkers::start(b.field()), end = TextMarkers::end(b.field());
        if (!start || !end) {
            b.add("  no markers\n");
            continue;
        }
        b.add("  markers: length start->end " + b.distance(start, end) + "\n");
        // An optional, so that the loop can end in two ways: after the fixed number of steps, or
        // when the field has no next marker.
        std::optional<TextMarker> marker = *start;
        for (int k = 0; k < typedMarkerSteps && marker; ++k) {
            std::optional<std::string> before;
            // Asks for the text from the document's start to the marker. From step to step it
            // shows which character the marker passed; two steps with the same text are two
            // markers at one place. "?" means the field gave no string.
            if (auto covered = TextMarkers::range(b.field(), *start, *marker))
                if (auto answer = b.ask("AXStringForTextMarkerRange", *covered))
                    if (auto* text = answer->get<std::string>()) before = *text;
            b.add("  step " + decimal(k) + ": line " + b.markerLine(*marker) + " text-before " +
                  debugForm(before.value_or("?")) + "\n");
            marker = b.next(*marker);
        }
    }
}

void typedMap(Bench& b) {
    for (std::string text : {"ab\n\ny", "ab\n\n\ny", "ab\ncd\n\n", "one\ntwo words\n\nlast"}) {
        b.fill(text);
        Bench::wait(0.5);
        auto model = b.model().value_or("");
        auto length = utf16Length(model);
        // A difference is only noted. The offsets below go by the model text, so they are still
        // checked against what the field holds.
        b.add("\ntyped " + debugForm(text) + ": model text " + debugForm(model) + " " +
              (model == text ? "OK" : "<<< DIFFERENT") + "\n");
        int mismatches = 0;
        for (std::int64_t i = 0; i <= length; ++i) {
            bool ok = b.setRange(i, 0, model);
            Bench::wait(0.2);
            auto read = b.range();
            // Here a caret is a caret: a one-unit block read back counts against the field.
            if (read && read->location == i && read->length == 0) continue;
            ++mismatches;
            b.add("  set " + decimal(i) + ": ok=" + flag(ok) + " read " + rangeOrNil(read) + "   <<<\n");
        }
        // The total is one more than the length because the end is a place too: "ab\n\ny" has 5
        // units and 6 places.
        b.add("  round trip mismatches: " + decimal(mismatches) + " of " + decimal(length + 1) + "\n");
        // An empty model text computes -1: printed as it is, never asked of the field.
        auto selected = std::min<std::int64_t>(3, length - 1);
        // The selection starts at 1, so `length - 1` is the most that fits. "ab\n\ny" gives min(3,
        // 4) = 3, the "b" and both breaks; a text of one unit gives 0, a caret at its end.
        b.setRange(1, selected, model);
        Bench::wait(0.25);
        b.add("  selection 1," + decimal(selected) + " reads " + rangeOrNil(b.range()) + "\n");
    }
}

// Ties the name given by the caller to its function. A new experiment needs an entry in the table
// below, and the array's size has to grow with it.
struct Entry {
    std::string_view name;
    void (*run)(Bench&);
};

// Compared exactly, in this order.
constexpr std::array<Entry, 17> kExperiments = {{
    {"offsets", offsets},
    {"write", valueWrite},
    {"arrows", arrows},
    {"who", who},
    {"names", names},
    {"markers", markers},
    {"setrange", setRange},
    {"replace", replaceSelection},
    {"empty", emptyTexts},
    {"tree", tree},
    {"roundtrip", roundTrip},
    {"endcaret", endCaret},
    {"endmarkers", endMarkers},
    {"endarrow", endArrow},
    {"enter", enter},
    {"typedstruct", typedStruct},
    {"typedmap", typedMap},
}};

} // namespace

// Finds and focuses the target's input, keeps its text, runs the one experiment named and writes
// the text back. The first checks return before the field is written to, so nothing has to be
// undone there.
std::string LiveLab::experiment(const std::string& key, const std::string& name) {
    std::string report = "experiment " + name + " in " + key + "\n";
    auto table = targets();
    auto found = table.find(key);
    if (!Platform::accessibility().isProcessTrusted() || found == table.end())
        return report + "FAIL: not trusted or unknown target\n";
    auto input = focusInput(found->second);
    if (!input) return report + "FAIL: no text input\n";
    auto field = input->element;

    // Brought to the front because `Bench::post` holds back its keys otherwise; the pause gives
    // the switch time to take effect.
    Platform::workspace().activate(input->pid);
    Bench::wait(0.3);
    // The text as the user sees it: a placeholder that an empty editor shows as its value would
    // otherwise be written back into the field as text.
    auto original = TextBridge::currentValue(field).value_or(AX::string(field, "AXValue").value_or(""));
    LabField::Restore restore{field, original};
    // Armed before the experiment makes its first write, and disarmed after the last one, when the
    // text is written back openly below.
    restore.armed = true;
    auto classes = AX::value(field, "AXDOMClassList");
    report += "role=" + AX::string(field, "AXRole").value_or("?") +
              " subrole=" + AX::string(field, "AXSubrole").value_or("-") +
              " dom=" + AX::string(field, "AXDOMIdentifier").value_or("-") +
              " classes=" + (classes ? described(*classes) : std::string("-")) + "\n";
    report += "original value (" + decimal(utf16Length(original)) + "): " + LabField::shown(original) + "\n";

    Bench bench(field, input->pid);
    // An unknown name is found out only here, after the field was focused. It adds a line to the
    // report and then takes the same way out as a known one.
    auto chosen = std::find_if(kExperiments.begin(), kExperiments.end(),
                               [&](const Entry& entry) { return entry.name == name; });
    if (chosen == kExperiments.end())
        bench.add("unknown experiment\n");
    else
        chosen->run(bench);
    report += bench.report;
    restore.armed = false;
    Platform::accessibility().setAttribute(field, "AXValue", original);
    return report + "restored original\n";
}

} // namespace Kestrova
