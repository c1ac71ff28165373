#include "Kestrova/TextFields/ComposeBody.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Platform/Components.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Time.hpp"
#include "Platform/Utf.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string_view>

namespace Kestrova::TextMarkers {

namespace {

using Platform::AXValue;
using Platform::Clock;
using Platform::Range;
using Platform::milliseconds;

// Substrings of a DOM class that name a script-driven editor; a class that merely contains one
// counts too ("notranslate" holds "slate"), as the editors add prefixes and suffixes of their own.
constexpr std::array<std::string_view, 8> editorMarkers = {
    "prosemirror", "tiptap", "ql-editor", "lexical", "drafteditor-root", "cm-content", "slate", "trix-editor"};

// A paragraph walk past positions that add no visible text (block boundaries, zero-width spaces).
constexpr int extraForwardSteps = 12;
constexpr int correctiveSteps = 24;
// The caret probe runs on the tap thread: an editor that takes caret writes and never shows them
// must not hold it candidate after candidate until the system switches the tap off.
constexpr auto probeBudget = Platform::milliseconds(300);
constexpr int probePolls = 60;
constexpr auto probePollInterval = Platform::milliseconds(2);
constexpr auto stabilizeWindow = Platform::milliseconds(450);
constexpr auto stabilizeQuiet = Platform::milliseconds(160);
constexpr auto stabilizeInterval = Platform::milliseconds(12);
constexpr int stabilizeFixes = 6;

// The system functions that take a marker range apart, looked up once per run: without them no
// marker range gives its ends, and nothing that needs one is asked of the application.
struct RangeFunctions {
    Platform::Lock lock;
    std::optional<bool> available;
};

bool rangeFunctions() {
    auto& functions = Platform::shared<RangeFunctions>();
    std::lock_guard held(functions.lock);
    if (!functions.available) functions.available = Platform::accessibility().markerRangeFunctionsAvailable();
    return *functions.available;
}

std::optional<TextMarker> rangeStart(const TextMarkerRange& range) {
    return rangeFunctions() ? Platform::accessibility().markerRangeStart(range) : std::nullopt;
}

std::optional<TextMarker> rangeEnd(const TextMarkerRange& range) {
    return rangeFunctions() ? Platform::accessibility().markerRangeEnd(range) : std::nullopt;
}

bool switchOn(Setting<bool> name) {
    return Prefs(Platform::Defaults::standard())[name];
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutZeroWidthSpaces(std::string text) {
    static constexpr std::string_view zeroWidthSpace = "\u200B";
    for (auto at = text.find(zeroWidthSpace); at != std::string::npos; at = text.find(zeroWidthSpace, at))
        text.erase(at, zeroWidthSpace.size());
    return text;
}

long long utf16Length(const std::string& utf8) {
    return static_cast<long long>(Platform::toUtf16(utf8).size());
}

std::optional<AXValue> ask(Element element, std::string_view attribute, const AXValue& parameter) {
    AXValue value;
    if (Platform::accessibility().copyParameterizedAttribute(element, attribute, parameter, value) !=
        Platform::AXError::Success)
        return std::nullopt;
    if (value.isNone()) return std::nullopt;
    return value;
}

template <class T> std::optional<T> as(const std::optional<AXValue>& value) {
    if (!value) return std::nullopt;
    if (auto* found = value->get<T>()) return *found;
    return std::nullopt;
}

std::optional<TextMarkerRange> rangeFor(Element element, Element covered) {
    return as<TextMarkerRange>(ask(element, "AXTextMarkerRangeForUIElement", AXValue(covered)));
}

std::optional<TextMarker> step(Element element, const TextMarker& from, bool forward) {
    return as<TextMarker>(ask(element, forward ? "AXNextTextMarkerForTextMarker" : "AXPreviousTextMarkerForTextMarker",
                              AXValue(from)));
}

bool setMarkerRange(Element element, const TextMarkerRange& range) {
    return Platform::accessibility().setAttribute(element, "AXSelectedTextMarkerRange", range) ==
           Platform::AXError::Success;
}

bool debugging() {
    return switchOn(Settings::debugNonText);
}

std::vector<long long> lengthTable(const std::vector<Element>& blocks) {
    std::vector<long long> lengths;
    lengths.reserve(blocks.size());
    for (auto block : blocks)
        lengths.push_back(utf16Length(withoutZeroWidthSpaces(blockRaw(block))) + 1);
    return lengths;
}

// The marker for a paragraph-text offset: inside its block, walking past steps that add nothing.
std::optional<TextMarker> paragraphMarker(Element editor, const std::vector<Element>& blocks,
                                          const std::vector<long long>& lengths, long long offset) {
    if (blocks.empty()) return std::nullopt;
    offset = std::max<long long>(offset, 0);
    std::size_t index = 0;
    while (offset >= lengths[index] && index + 1 < blocks.size())
        offset -= lengths[index++];
    auto first = blockStart(editor, blocks[index]);
    if (!first) return std::nullopt;
    auto want = std::min(lengths[index] - 1, offset);
    auto reached = *first;
    for (long long i = 0; i < want; ++i) {
        auto next = step(editor, reached, true);
        if (!next) return std::nullopt;
        reached = *next;
    }
    auto seen = visibleLength(editor, *first, reached);
    if (!seen || *seen == want) return reached;
    auto f = *seen;
    int steps = 0;
    for (int extra = 0; f < want && extra < extraForwardSteps; ++extra) {
        auto next = step(editor, reached, true);
        if (!next) break;
        reached = *next;
        ++steps;
        f = visibleLength(editor, *first, reached).value_or(f + 1);
    }
    while (f > want && steps < correctiveSteps) {
        auto back = step(editor, reached, false);
        if (!back) break;
        reached = *back;
        ++steps;
        f = visibleLength(editor, *first, reached).value_or(f - 1);
    }
    return reached;
}

// Where the caret lands when put at `target` and watched: the caret probe. Nearest settable
// offsets first; the whole probe stops at `deadline`.
std::optional<TextMarker> probe(Element element, const std::u16string& text, long long target,
                                Clock::time_point deadline) {
    // No caret that lands can be read back: the probe would spend its budget on nothing.
    if (!rangeFunctions()) return std::nullopt;
    auto n = static_cast<long long>(text.size());
    if (target >= n)
        if (auto last = end(element)) return last;
    auto caretAt = [&](long long c) -> std::optional<TextMarker> {
        auto first = start(element);
        auto selected = selection(element);
        if (first && selected && distance(element, *first, selected->first) == c &&
            distance(element, *first, selected->second) == c)
            return selected->first;
        return std::nullopt;
    };
    auto landed = [&](long long c) -> std::optional<TextMarker> {
        // A caret already there is taken as it stands: writing it again could leave a late write
        // behind that lands on top of the caller's final selection.
        if (auto already = caretAt(c)) return already;
        if (Platform::accessibility().setAttribute(element, "AXSelectedTextRange", Range{c, 0}) !=
            Platform::AXError::Success)
            return std::nullopt;
        for (int poll = 0; poll < probePolls && Clock::now() < deadline; ++poll) {
            if (auto found = caretAt(c)) return found;
            Platform::sleepFor(probePollInterval);
        }
        return std::nullopt;
    };
    for (long long d = 0; d <= n; ++d) {
        for (auto c : {target - d, target + d}) {
            if (d == 0 && c != target) continue;
            if (c < 0 || c > n || !settable(text, c)) continue;
            if (Clock::now() >= deadline) return std::nullopt;
            auto found = landed(c);
            if (!found) continue;
            auto reached = *found;
            for (long long i = 0; i < std::abs(target - c); ++i) {
                auto next = step(element, reached, c < target);
                if (!next) return std::nullopt;
                reached = *next;
            }
            return reached;
        }
    }
    return std::nullopt;
}

// The marker range for (location, length), probed within one budget ending by `deadline`.
std::optional<TextMarkerRange> probedRange(Element element, const std::u16string& text, long long location,
                                           long long length, Clock::time_point deadline) {
    auto n = static_cast<long long>(text.size());
    auto from = std::clamp<long long>(location, 0, n);
    auto to = std::min(n, location + length);
    auto high = std::max(from, to);
    auto first = probe(element, text, from, deadline);
    if (!first) return std::nullopt;
    auto last = first;
    if (from < to) last = probe(element, text, high, deadline);
    if (!last) return std::nullopt;
    return range(element, *first, *last);
}

std::string hexScalars(const std::string& text) {
    std::string out;
    char buffer[16];
    for (auto unit : Unicode::codePoints(text)) {
        std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(unit));
        if (!out.empty()) out += ' ';
        out += buffer;
    }
    return out;
}

} // namespace

std::optional<TextMarker> start(Element element) {
    if (!rangeFunctions()) return std::nullopt;
    auto covered = rangeFor(element, element);
    return covered ? rangeStart(*covered) : std::nullopt;
}

std::optional<TextMarker> end(Element element) {
    if (!rangeFunctions()) return std::nullopt;
    auto covered = rangeFor(element, element);
    return covered ? rangeEnd(*covered) : std::nullopt;
}

std::optional<TextMarker> blockStart(Element editor, Element block) {
    if (!rangeFunctions()) return std::nullopt;
    auto covered = rangeFor(editor, block);
    return covered ? rangeStart(*covered) : std::nullopt;
}

std::optional<std::pair<TextMarker, TextMarker>> selection(Element element) {
    if (!rangeFunctions()) return std::nullopt;
    auto selected = as<TextMarkerRange>(AX::value(element, "AXSelectedTextMarkerRange"));
    if (!selected) return std::nullopt;
    auto from = rangeStart(*selected), to = rangeEnd(*selected);
    if (!from || !to) return std::nullopt;
    return std::pair{*from, *to};
}

std::optional<TextMarkerRange> range(Element element, const TextMarker& from, const TextMarker& to) {
    return as<TextMarkerRange>(
        ask(element, "AXTextMarkerRangeForUnorderedTextMarkers", AXValue(Platform::AXArray{from, to})));
}

std::optional<long long> distance(Element element, const TextMarker& from, const TextMarker& to) {
    auto span = range(element, from, to);
    if (!span) return std::nullopt;
    auto length = as<double>(ask(element, "AXLengthForTextMarkerRange", AXValue(*span)));
    if (!length) return std::nullopt;
    return static_cast<long long>(*length);
}

std::optional<long long> visibleLength(Element element, const TextMarker& from, const TextMarker& to) {
    auto span = range(element, from, to);
    if (!span) return std::nullopt;
    if (auto text = as<std::string>(ask(element, "AXStringForTextMarkerRange", AXValue(*span))))
        return utf16Length(withoutZeroWidthSpaces(*text));
    auto length = distance(element, from, to);
    if (length == 0) return 0;
    return std::nullopt;
}

std::optional<Range> selectionRange(Element element) {
    auto first = start(element);
    auto selected = selection(element);
    if (!first || !selected) return std::nullopt;
    auto location = distance(element, *first, selected->first);
    auto last = distance(element, *first, selected->second);
    if (!location || !last || *location < 0 || *last < *location) return std::nullopt;
    return Range{*location, *last - *location};
}

std::optional<TextMarker> marker(Element element, long long offset) {
    auto reached = start(element);
    for (long long i = 0; reached && i < offset; ++i)
        reached = step(element, *reached, true);
    return reached;
}

bool settable(const std::u16string& text, long long offset) {
    if (text.empty()) return true;
    auto at = std::clamp<long long>(offset, 0, static_cast<long long>(text.size()) - 1);
    return text[static_cast<std::size_t>(at)] != u'\n';
}

bool isChromiumEditor(Element element) {
    auto prefs = Prefs(Platform::Defaults::standard());
    if (prefs[Settings::disableTextMarkers]) return false;
    if (auto profile = FieldProfile::held(element))
        return profile->markerEditor || (profile->hasNodeId && profile->hasMarkerSelection &&
                                         prefs[Settings::markersForAllContentEditable] &&
                                         profile->domIdentifier.has_value());
    if (!AX::value(element, "ChromeAXNodeId") || !AX::value(element, "AXSelectedTextMarkerRange")) return false;
    for (auto& name : AX::strings(element, "AXDOMClassList")) {
        auto folded = lowered(name);
        for (auto editorMarker : editorMarkers)
            if (folded.find(editorMarker) != std::string::npos) return true;
    }
    return prefs[Settings::markersForAllContentEditable] &&
           AX::string(element, "AXDOMIdentifier").has_value();
}

std::optional<std::vector<Element>> blocks(Element editor) {
    auto children = AX::children(editor);
    if (children.size() < 2) return std::nullopt;
    for (auto child : children)
        if (AX::string(child, "AXRole") != "AXGroup") return std::nullopt;
    return children;
}

std::string blockRaw(Element element) {
    // One request per element: the length table asks this of every block on every selection
    // read and write, each request a cross-process query.
    static const std::vector<std::string> batch = {"AXRole", "AXValue", "AXChildren"};
    std::vector<AXValue> values;
    if (Platform::accessibility().copyMultipleAttributeValues(element, batch, values) !=
            Platform::AXError::Success ||
        values.size() != batch.size())
        return {};
    auto role = as<std::string>(std::optional(values[0]));
    if (role == "AXStaticText") return as<std::string>(std::optional(values[1])).value_or("");
    if (role == "AXLineBreak") return "\n";
    std::string raw;
    if (auto* children = values[2].get<Platform::AXArray>())
        for (auto& child : *children)
            if (auto* inner = child.get<Element>()) raw += blockRaw(*inner);
    return raw;
}

std::string paragraphText(Element, const std::vector<Element>& blocks) {
    std::string text;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) text += '\n';
        text += withoutZeroWidthSpaces(blockRaw(blocks[i]));
    }
    return text;
}

std::optional<std::pair<std::size_t, long long>> position(Element editor, const std::vector<Element>& blocks,
                                                          const TextMarker& at) {
    auto node = as<Element>(ask(editor, "AXUIElementForTextMarker", AXValue(at)));
    for (int examined = 0; node && examined < 8; ++examined) {
        auto found = std::find(blocks.begin(), blocks.end(), *node);
        if (found == blocks.end()) {
            node = as<Element>(AX::value(*node, "AXParent"));
            continue;
        }
        auto index = static_cast<std::size_t>(found - blocks.begin());
        auto first = blockStart(editor, *found);
        if (!first) return std::nullopt;
        auto c = visibleLength(editor, *first, at);
        if (!c) c = distance(editor, *first, at);
        if (!c) return std::nullopt;
        auto raw = blockRaw(*found);
        if (debugging())
            Log::write("position block=" + std::to_string(index) + " c=" + std::to_string(*c) +
                       " raw=" + hexScalars(raw));
        return std::pair{index, std::clamp<long long>(*c, 0, utf16Length(withoutZeroWidthSpaces(raw)))};
    }
    return std::nullopt;
}

std::optional<Range> paragraphSelection(Element editor, const std::vector<Element>& blocks) {
    auto selected = selection(editor);
    if (!selected) return std::nullopt;
    auto from = position(editor, blocks, selected->first);
    auto to = position(editor, blocks, selected->second);
    if (!from || !to) return std::nullopt;
    auto lengths = lengthTable(blocks);
    auto offset = [&](const std::pair<std::size_t, long long>& at) {
        long long sum = 0;
        for (std::size_t i = 0; i < at.first; ++i)
            sum += lengths[i];
        return sum + at.second;
    };
    auto a = offset(*from), b = offset(*to);
    return Range{std::min(a, b), std::abs(a - b)};
}

bool setParagraphSelection(Element editor, const std::vector<Element>& blocks, long long location,
                           long long length) {
    auto lengths = lengthTable(blocks);
    auto first = paragraphMarker(editor, blocks, lengths, location);
    if (!first) return false;
    auto last = length == 0 ? first : paragraphMarker(editor, blocks, lengths, location + length);
    if (!last) return false;
    auto span = range(editor, *first, *last);
    bool accepted = span && setMarkerRange(editor, *span);
    if (debugging()) {
        Platform::sleepFor(milliseconds(60));
        auto readback = paragraphSelection(editor, blocks);
        std::string lens;
        for (std::size_t i = 0; i < std::min<std::size_t>(4, lengths.size()); ++i)
            lens += (i ? ", " : "") + std::to_string(lengths[i]);
        Log::write("setPara loc=" + std::to_string(location) + " len=" + std::to_string(length) +
                   " ok=" + (accepted ? "true" : "false") + " readback=" +
                   (readback ? std::to_string(readback->location) + "," + std::to_string(readback->length) : "-") +
                   " lens=[" + lens + "]");
    }
    return accepted;
}

bool setSelection(Element element, long long location, long long length, const std::string& text,
                  ForceMarkers force) {
    auto units = Platform::toUtf16(text);
    auto n = static_cast<long long>(units.size());
    auto from = std::clamp<long long>(location, 0, n);
    auto to = std::min(n, location + length);
    auto high = std::max(from, to);
    if (force == ForceMarkers::no && settable(units, from) && settable(units, high))
        return Platform::accessibility().setAttribute(element, "AXSelectedTextRange", Range{from, high - from}) ==
               Platform::AXError::Success;
    auto span = probedRange(element, units, location, length, Clock::now() + probeBudget);
    return span && setMarkerRange(element, *span);
}

void stabilizeSelection(Element element, long long location, long long length, const std::string& text) {
    // Every fix is a marker write: without the range functions there is none to make, and the
    // window would only hold the key.
    if (!rangeFunctions()) return;
    auto units = Platform::toUtf16(text);
    auto deadline = Clock::now() + stabilizeWindow;
    auto lastFix = Clock::now();
    int fixes = 0;
    while (Clock::now() < deadline) {
        if (AX::range(element, "AXSelectedTextRange") == Range{location, length}) {
            if (Clock::now() - lastFix >= stabilizeQuiet) return;
        } else if (fixes < stabilizeFixes) {
            // The probe spends this window's time, not time of its own.
            auto until = std::min(deadline, Clock::now() + probeBudget);
            if (auto span = probedRange(element, units, location, length, until)) setMarkerRange(element, *span);
            lastFix = Clock::now();
            ++fixes;
        }
        Platform::sleepFor(stabilizeInterval);
    }
}

void installPaths() {
    AX::MarkerPaths paths;
    paths.selection = [](Element element) -> std::optional<Range> {
        // A password field's selection is never asked of its markers.
        if (TextBridge::isSecure(element)) return std::nullopt;
        if (isCompose(element)) {
            if (auto known = readCompose(element)) return known->selection;
            if (auto selected = selectionRange(element)) return selected;
        }
        if (switchOn(Settings::disableMarkerReads) || !isChromiumEditor(element)) return std::nullopt;
        if (auto known = readRichEditor(element)) return known->selection;
        if (auto paragraphs = blocks(element))
            if (auto selected = paragraphSelection(element, *paragraphs)) return selected;
        return selectionRange(element);
    };
    paths.setSelection = [](Element element, long long location, long long length,
                            const std::optional<std::string>& text) -> std::optional<bool> {
        if (TextBridge::isSecure(element)) return std::nullopt;
        if (isCompose(element)) {
            if (auto known = setKnownComposeSelection(element, location, length)) return known;
            return setComposeSelection(element, location, length);
        }
        // Without the range functions a rich editor takes the plain write, the best it can get.
        if (switchOn(Settings::disableMarkerWrites) || !rangeFunctions() || !isChromiumEditor(element))
            return std::nullopt;
        if (auto known = setKnownParagraphSelection(element, location, length)) return known;
        if (auto paragraphs = blocks(element))
            return setParagraphSelection(element, *paragraphs, location, length);
        auto value = text ? text : AX::string(element, "AXValue");
        if (!value) return std::nullopt;
        return setSelection(element, location, length, *value, ForceMarkers::no);
    };
    AX::installMarkerPaths(std::move(paths));
}

namespace {

constexpr std::string_view mailBundle = "com.apple.mail";
// A compose body stays one for a while; a web area that is not one may become one as the user
// opens a compose window, so a "no" is trusted for a shorter time.
constexpr auto composeTrusted = Platform::seconds(15);
constexpr auto notComposeTrusted = Platform::seconds(1);

// The latest compose test of this world; a test of another process replaces it.
struct ComposeCache {
    struct Entry {
        int pid = 0;
        Clock::time_point at;
        bool value = false;
    };
    Platform::Lock lock;
    std::optional<Entry> entry;
};

std::optional<bool> cachedCompose(int pid, Clock::time_point now) {
    auto& cache = Platform::shared<ComposeCache>();
    std::lock_guard held(cache.lock);
    auto& entry = cache.entry;
    if (!entry || entry->pid != pid) return std::nullopt;
    auto age = now - entry->at;
    if (entry->value ? age < composeTrusted : age < notComposeTrusted) return entry->value;
    return std::nullopt;
}

void rememberCompose(int pid, Clock::time_point at, bool value) {
    auto& cache = Platform::shared<ComposeCache>();
    std::lock_guard held(cache.lock);
    cache.entry = ComposeCache::Entry{pid, at, value};
}

std::string withPlainSpaces(std::string text) {
    static constexpr std::string_view noBreakSpace = "\u00A0";
    for (auto at = text.find(noBreakSpace); at != std::string::npos; at = text.find(noBreakSpace, at))
        text.replace(at, noBreakSpace.size(), " ");
    return text;
}

} // namespace

bool isCompose(Element element) {
    if (auto profile = FieldProfile::held(element)) return profile->compose;
    if (AX::string(element, "AXRole") != "AXWebArea") return false;
    auto pid = AX::pid(element);
    if (!pid) return false;
    if (auto cached = cachedCompose(*pid, Clock::now())) return *cached;
    auto app = AX::runningApplication(*pid);
    auto bundle = app ? app->bundleIdentifier : std::nullopt;
    // Any other application's answer costs no walk: it is not remembered, so switching between a
    // browser and Mail keeps Mail's answer.
    if (bundle != mailBundle) return false;
    // The walk runs outside the lock: it is a cross-process tree walk, and other threads ask too.
    bool answer = ComposeBody::isBody(element, bundle);
    rememberCompose(*pid, Clock::now(), answer);
    return answer;
}

std::optional<std::string> composeText(Element element) {
    auto whole = rangeFor(element, element);
    if (!whole) return std::nullopt;
    auto text = as<std::string>(ask(element, "AXStringForTextMarkerRange", AXValue(*whole)));
    if (!text) return std::nullopt;
    auto plain = withPlainSpaces(std::move(*text));
    // The body's last paragraph carries a line break of its own that nobody typed.
    if (!plain.empty() && plain.back() == '\n') plain.pop_back();
    return plain;
}

// With the debug switch on: a compose selection write and what the body shows 50 ms later.
static void logComposeWrite(Element body, long long location, long long length, bool accepted) {
    if (!debugging()) return;
    Platform::sleepFor(milliseconds(50));
    auto readback = selectionRange(body);
    Log::write("setCompose loc=" + std::to_string(location) + " len=" + std::to_string(length) +
               " ok=" + (accepted ? "true" : "false") + " readback=" +
               (readback ? std::to_string(readback->location) + "," + std::to_string(readback->length) : "-"));
}

bool setComposeSelection(Element element, long long location, long long length) {
    auto first = start(element);
    if (!first) return false;
    location = std::max<long long>(location, 0);
    length = std::max<long long>(length, 0);
    // A walk that breaks off ends at the last marker it reached; a start it never got to stays at
    // the body's first marker.
    auto from = location == 0 ? start(element).value_or(*first) : *first;
    auto reached = *first;
    for (long long steps = 1; steps <= location + length; ++steps) {
        auto next = step(element, reached, true);
        if (!next) break;
        reached = *next;
        if (steps == location) from = reached;
    }
    if (length == 0) from = reached;
    auto span = range(element, from, reached);
    bool accepted = span && setMarkerRange(element, *span);
    logComposeWrite(element, location, length, accepted);
    return accepted;
}

} // namespace Kestrova::TextMarkers

// What the reads of one editor learned ----------------------------------------------------------
//
// A key reads its field once and writes its selection once; in a rich editor the full way of
// doing so lists the blocks, reads every block's text and walks markers from a block's start,
// request after request. The model below keeps, for the editor the keys go to, what the last read
// found: its blocks with their raw texts (a paragraph editor), its text, and markers whose places
// are known. A read asks the editor once and takes the text from the model while "AXValue" (which
// is the blocks' raw texts joined) shows no change, and reads again only the blocks a change
// touched; a selection it set, or measured, is known by its markers; a selection write walks from
// the nearest known marker. Known markers hold while the text is the one they were found in, and
// after an edit of ours those before the edit hold too. Anything unreadable, refused or not as
// expected sends the caller back to the full way.

namespace Kestrova::TextMarkers {

namespace {

struct KnownMarker {
    long long offset = 0; // in the editor's text units (paragraph text, or compose steps)
    TextMarker marker;
};

struct Owned {
    Element element;
    std::size_t block = 0;
    int depth = 0; // parent steps from the element up to its block
};

struct Model {
    std::optional<Element> editor;
    bool compose = false;
    bool valid = false;
    std::string value;                // "AXValue" (paragraph editors) as last read or foreseen
    std::vector<Element> blocks;      // paragraph editors
    std::vector<std::string> raws;    // each block's raw text
    std::vector<long long> lengths;   // the block length table
    std::vector<Owned> owned;         // elements inside the blocks, found reading them
    bool joined = false;              // `value` is the raw texts joined by "\n"
    bool single = false;              // an editor without paragraph blocks (for `blocks`)
    std::string text;                 // the text as the user sees it
    std::vector<KnownMarker> anchors; // markers whose offsets are known in `text`
    // The selection as last read or set, while nothing has changed it since.
    std::optional<Range> selection;
    std::optional<TextMarkerRange> selectionMarkers;
    Clock::time_point selectionAt{};
};

// One model a world, read from the key path, the edit barrier's queue and the indicator's caret
// question: each takes a copy, asks the editor without the lock, and puts its copy back only when
// nobody changed the model meanwhile (an edit of ours noted in between wins over a read that
// started before it).
struct HeldModel {
    Platform::Lock lock;
    Model model;
    std::uint64_t generation = 0;
};

thread_local std::uint64_t loadedGeneration = 0;

Model loadModel(Element editor) {
    auto& held = Platform::shared<HeldModel>();
    std::lock_guard locked(held.lock);
    loadedGeneration = held.generation;
    if (held.model.editor == editor) return held.model;
    return Model{};
}

void storeModel(Element editor, Model model) {
    model.editor = editor;
    auto& held = Platform::shared<HeldModel>();
    std::lock_guard locked(held.lock);
    if (held.generation != loadedGeneration) return;
    held.model = std::move(model);
    loadedGeneration = ++held.generation;
}

// A selection read or set by us counts as the field's for as long as one key's work may take.
constexpr auto selectionTrusted = Platform::milliseconds(400);

std::string joinedRaws(const std::vector<std::string>& raws) {
    std::string out;
    for (std::size_t i = 0; i < raws.size(); ++i) {
        if (i) out += '\n';
        out += raws[i];
    }
    return out;
}

void measureBlocks(Model& model) {
    model.lengths.clear();
    model.text.clear();
    for (std::size_t i = 0; i < model.raws.size(); ++i) {
        auto visible = withoutZeroWidthSpaces(model.raws[i]);
        model.lengths.push_back(utf16Length(visible) + 1);
        if (i) model.text += '\n';
        model.text += visible;
    }
    model.joined = joinedRaws(model.raws) == model.value;
}

// A block's raw text and role in one request per element, noting the elements inside it.
std::optional<std::string> readBlock(Element block, std::size_t index, std::vector<Owned>& owned,
                                     std::optional<std::string>* role = nullptr) {
    static const std::vector<std::string> batch = {"AXRole", "AXValue", "AXChildren"};
    std::function<std::string(Element, int)> raw = [&](Element element, int depth) -> std::string {
        std::vector<AXValue> values;
        if (Platform::accessibility().copyMultipleAttributeValues(element, batch, values) !=
                Platform::AXError::Success ||
            values.size() != batch.size())
            return {};
        auto kind = as<std::string>(std::optional(values[0]));
        if (depth == 0 && role) *role = kind;
        if (depth > 0) owned.push_back({element, index, depth});
        if (kind == "AXStaticText") return as<std::string>(std::optional(values[1])).value_or("");
        if (kind == "AXLineBreak") return "\n";
        std::string text;
        if (auto* children = values[2].get<Platform::AXArray>())
            for (auto& child : *children)
                if (auto* inner = child.get<Element>()) text += raw(*inner, depth + 1);
        return text;
    };
    return raw(block, 0);
}

// Reads every block: absent when one of them is not a paragraph ("AXGroup").
bool readAllBlocks(Model& model, const std::vector<Element>& children) {
    model.blocks = children;
    model.raws.assign(children.size(), {});
    model.owned.clear();
    for (std::size_t i = 0; i < children.size(); ++i) {
        std::optional<std::string> role;
        auto raw = readBlock(children[i], i, model.owned, &role);
        if (role != "AXGroup") return false;
        model.raws[i] = *raw;
    }
    return true;
}

// Where each block starts in `value`, in bytes (the raw texts joined by "\n").
std::vector<std::size_t> blockBytes(const std::vector<std::string>& raws) {
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    for (auto& raw : raws) {
        starts.push_back(at);
        at += raw.size() + 1;
    }
    return starts;
}

// The value changed while the blocks stayed: the blocks the change touches are read again.
bool readChangedBlocks(Model& model, const std::string& value) {
    if (!model.joined) return false;
    auto& old = model.value;
    std::size_t prefix = 0, shorter = std::min(old.size(), value.size());
    while (prefix < shorter && old[prefix] == value[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == value[value.size() - 1 - suffix])
        ++suffix;
    auto oldEnd = old.size() - suffix;
    auto starts = blockBytes(model.raws);
    std::vector<Owned> owned;
    for (auto& entry : model.owned)
        owned.push_back(entry);
    for (std::size_t i = 0; i < model.raws.size(); ++i) {
        auto from = starts[i], to = starts[i] + model.raws[i].size();
        // A change at a separator touches the blocks on both sides of it.
        if (to < prefix || from > oldEnd) continue;
        std::erase_if(owned, [i](const Owned& entry) { return entry.block == i; });
        auto raw = readBlock(model.blocks[i], i, owned);
        if (!raw) return false;
        model.raws[i] = *raw;
    }
    model.owned = std::move(owned);
    return joinedRaws(model.raws) == value;
}

std::optional<long long> knownOffset(const Model& model, const TextMarker& marker) {
    for (auto& anchor : model.anchors)
        if (anchor.marker == marker) return anchor.offset;
    return std::nullopt;
}

void remember(Model& model, long long offset, const TextMarker& marker) {
    for (auto& anchor : model.anchors)
        if (anchor.marker == marker || anchor.offset == offset) {
            anchor = {offset, marker};
            return;
        }
    // A few are enough: the caret's ends and the block starts near it.
    if (model.anchors.size() >= 16) model.anchors.erase(model.anchors.begin());
    model.anchors.push_back({offset, marker});
}

long long blockOffset(const Model& model, std::size_t block) {
    long long sum = 0;
    for (std::size_t i = 0; i < block && i < model.lengths.size(); ++i)
        sum += model.lengths[i];
    return sum;
}

// The block holding a paragraph-text offset and the offset inside it, as the paragraph walk places it.
std::pair<std::size_t, long long> blockAt(const Model& model, long long offset) {
    offset = std::max<long long>(offset, 0);
    std::size_t index = 0;
    while (offset >= model.lengths[index] && index + 1 < model.lengths.size())
        offset -= model.lengths[index++];
    return {index, std::min(model.lengths[index] - 1, offset)};
}

// A marker's paragraph-text offset, placed as `position` places it, its block found among the
// elements the block reads met.
std::optional<long long> placeMarker(Model& model, Element editor, const TextMarker& at) {
    auto node = as<Element>(ask(editor, "AXUIElementForTextMarker", AXValue(at)));
    std::optional<std::size_t> block;
    for (int examined = 0; node && examined < 8 && !block; ++examined) {
        if (auto found = std::find(model.blocks.begin(), model.blocks.end(), *node);
            found != model.blocks.end()) {
            block = static_cast<std::size_t>(found - model.blocks.begin());
            break;
        }
        auto inside = std::find_if(model.owned.begin(), model.owned.end(),
                                   [&](const Owned& entry) { return entry.element == *node; });
        if (inside != model.owned.end()) {
            if (examined + inside->depth < 8) block = inside->block;
            break;
        }
        node = as<Element>(AX::value(*node, "AXParent"));
    }
    if (!block) return std::nullopt;
    auto first = blockStart(editor, model.blocks[*block]);
    if (!first) return std::nullopt;
    auto c = visibleLength(editor, *first, at);
    if (!c) c = distance(editor, *first, at);
    if (!c) return std::nullopt;
    auto visible = model.lengths[*block] - 1;
    auto start = blockOffset(model, *block);
    remember(model, start, *first);
    return start + std::clamp<long long>(*c, 0, visible);
}

bool switchesAllowModel() {
    auto prefs = Prefs(Platform::Defaults::standard());
    return !prefs[Settings::disableTextMarkers] && !prefs[Settings::disableMarkerReads] &&
           !prefs[Settings::disableMarkerWrites];
}

bool trustedSelection(const Model& model) {
    return model.selection && Clock::now() - model.selectionAt < selectionTrusted;
}

} // namespace

namespace {

// A rich editor without paragraph blocks: its value is its text (unless it shows its placeholder),
// its selection counted from its first marker.
std::optional<KnownRead> readSingleEditor(Element editor, Model& model, const std::vector<AXValue>& values,
                                          const std::vector<Element>& children) {
    auto& value = *values[0].get<std::string>();
    auto* selected = values[2].get<TextMarkerRange>();
    std::string text = value;
    if (value == "\n" && TextBridge::isCodeMirror(editor) && children.size() <= 1) text.clear();
    auto* description = values[5].get<std::string>();
    if (!value.empty() && description && !description->empty() &&
        (value == *description || value == *description + "\n") && !children.empty())
        for (auto& name : AX::strings(children.front(), "AXDOMClassList"))
            if (name.find("empty") != std::string::npos) text.clear();
    if (!model.valid || !model.single || model.text != text) {
        model = Model{};
        model.valid = true;
        model.single = true;
        model.text = text;
    }
    model.blocks = children;
    model.value = value;
    auto from = rangeStart(*selected), to = rangeEnd(*selected);
    if (!from || !to) return std::nullopt;
    auto a = knownOffset(model, *from);
    auto b = *to == *from ? a : knownOffset(model, *to);
    if (!a || !b) {
        std::optional<TextMarker> first;
        for (auto& anchor : model.anchors)
            if (anchor.offset == 0) first = anchor.marker;
        if (!first) first = start(editor);
        if (!first) return std::nullopt;
        remember(model, 0, *first);
        if (!a) a = distance(editor, *first, *from);
        if (!b) b = *to == *from ? a : distance(editor, *first, *to);
    }
    if (!a || !b || *a < 0 || *b < *a) return std::nullopt;
    remember(model, *a, *from);
    remember(model, *b, *to);
    KnownRead read;
    read.text = std::move(text);
    read.selection = Range{*a, *b - *a};
    read.rawValue = value;
    if (auto* focused = values[3].get<bool>()) read.focused = *focused;
    if (auto* visible = values[4].get<Range>()) read.visible = *visible;
    model.selection = read.selection;
    model.selectionMarkers = *selected;
    model.selectionAt = Clock::now();
    return read;
}

} // namespace

std::optional<KnownRead> readRichEditor(Element editor) {
    if (!rangeFunctions() || !switchesAllowModel()) return std::nullopt;
    static const std::vector<std::string> batch = {
        "AXValue",      "AXChildren", "AXSelectedTextMarkerRange", "AXFocused", "AXVisibleCharacterRange",
        "AXDescription"};
    std::vector<AXValue> values;
    if (Platform::accessibility().copyMultipleAttributeValues(editor, batch, values) !=
            Platform::AXError::Success ||
        values.size() != batch.size())
        return std::nullopt;
    auto* value = values[0].get<std::string>();
    auto* list = values[1].get<Platform::AXArray>();
    auto* selected = values[2].get<TextMarkerRange>();
    if (!value || !list || !selected) return std::nullopt;
    std::vector<Element> children;
    for (auto& child : *list)
        if (auto* element = child.get<Element>()) children.push_back(*element);
    auto model = loadModel(editor);
    // Without paragraph blocks (fewer than two children, or one that is not a paragraph, as found
    // for these very children before): the value is the text.
    if (children.size() < 2 || (model.valid && model.single && model.blocks == children)) {
        auto read = readSingleEditor(editor, model, values, children);
        storeModel(editor, std::move(model));
        return read;
    }
    auto previousText = model.text;
    bool known = model.valid && !model.single && model.blocks == children;
    if (!(known && model.value == *value)) {
        bool read = known && readChangedBlocks(model, *value);
        if (!read && !readAllBlocks(model, children)) {
            model = Model{};
            auto single = readSingleEditor(editor, model, values, children);
            storeModel(editor, std::move(model));
            return single;
        }
        model.value = *value;
        measureBlocks(model);
        model.valid = true;
        if (model.text != previousText) {
            model.anchors.clear();
            model.selection.reset();
        }
    }
    auto from = rangeStart(*selected), to = rangeEnd(*selected);
    if (!from || !to) return std::nullopt;
    std::optional<long long> a = knownOffset(model, *from), b = *to == *from ? a : knownOffset(model, *to);
    if (!a) a = placeMarker(model, editor, *from);
    if (a && !b) b = *to == *from ? a : placeMarker(model, editor, *to);
    if (!a || !b) {
        storeModel(editor, model);
        return std::nullopt;
    }
    remember(model, *a, *from);
    remember(model, *b, *to);
    KnownRead read;
    read.text = model.text;
    read.selection = Range{std::min(*a, *b), std::abs(*a - *b)};
    read.rawValue = *value;
    if (auto* focused = values[3].get<bool>()) read.focused = *focused;
    if (auto* visible = values[4].get<Range>()) read.visible = *visible;
    model.selection = read.selection;
    model.selectionMarkers = *selected;
    model.selectionAt = Clock::now();
    storeModel(editor, std::move(model));
    return read;
}

std::optional<KnownRead> readCompose(Element body) {
    if (!rangeFunctions()) return std::nullopt;
    auto whole = rangeFor(body, body);
    if (!whole) return std::nullopt;
    auto string = as<std::string>(ask(body, "AXStringForTextMarkerRange", AXValue(*whole)));
    if (!string) return std::nullopt;
    auto text = withPlainSpaces(std::move(*string));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    auto first = rangeStart(*whole);
    static const std::vector<std::string> batch = {"AXSelectedTextMarkerRange", "AXFocused",
                                                   "AXVisibleCharacterRange"};
    std::vector<AXValue> values;
    if (!first ||
        Platform::accessibility().copyMultipleAttributeValues(body, batch, values) !=
            Platform::AXError::Success ||
        values.size() != batch.size())
        return std::nullopt;
    auto* selected = values[0].get<TextMarkerRange>();
    if (!selected) return std::nullopt;
    auto from = rangeStart(*selected), to = rangeEnd(*selected);
    if (!from || !to) return std::nullopt;
    auto model = loadModel(body);
    if (!model.valid || !model.compose || model.text != text) {
        model = Model{};
        model.compose = true;
        model.valid = true;
        model.text = text;
    }
    remember(model, 0, *first);
    auto a = knownOffset(model, *from);
    if (!a) a = distance(body, *first, *from);
    auto b = *to == *from ? a : knownOffset(model, *to);
    if (!b) b = distance(body, *first, *to);
    if (!a || !b || *a < 0 || *b < *a) {
        storeModel(body, model);
        return std::nullopt;
    }
    remember(model, *a, *from);
    remember(model, *b, *to);
    KnownRead read;
    read.text = std::move(text);
    read.selection = Range{*a, *b - *a};
    if (auto* focused = values[1].get<bool>()) read.focused = *focused;
    if (auto* visible = values[2].get<Range>()) read.visible = *visible;
    model.selection = read.selection;
    model.selectionMarkers = *selected;
    model.selectionAt = Clock::now();
    storeModel(body, std::move(model));
    return read;
}

std::optional<std::string> knownParagraphText(Element editor) {
    if (!switchesAllowModel()) return std::nullopt;
    static const std::vector<std::string> batch = {"AXValue", "AXChildren"};
    std::vector<AXValue> values;
    if (Platform::accessibility().copyMultipleAttributeValues(editor, batch, values) !=
            Platform::AXError::Success ||
        values.size() != batch.size())
        return std::nullopt;
    auto* value = values[0].get<std::string>();
    auto* list = values[1].get<Platform::AXArray>();
    if (!value || !list) return std::nullopt;
    std::vector<Element> children;
    for (auto& child : *list)
        if (auto* element = child.get<Element>()) children.push_back(*element);
    auto model = loadModel(editor);
    if (!model.valid || model.compose || model.single || model.blocks != children) return std::nullopt;
    if (model.value == *value) return model.text;
    auto previousText = model.text;
    if (!readChangedBlocks(model, *value)) return std::nullopt;
    model.value = *value;
    measureBlocks(model);
    if (model.text != previousText) {
        model.anchors.clear();
        model.selection.reset();
    }
    auto text = model.text;
    storeModel(editor, std::move(model));
    return text;
}

bool selectionIs(Element element, long long location, long long length) {
    auto model = loadModel(element);
    return model.valid && trustedSelection(model) && *model.selection == Range{location, length};
}

namespace {

// What an edit of ours leaves known (no request: done under the model's lock, so that it is never
// lost to a read that started before it).
void followEdit(Model& model, long long location, long long length, const std::string& with) {
    // Markers before the edit keep their places; those after it may not.
    std::erase_if(model.anchors, [location](const KnownMarker& anchor) { return anchor.offset > location; });
    model.selection.reset();
    model.selectionMarkers.reset();
    auto units = Platform::toUtf16(with);
    if (model.compose || model.single) {
        auto text = Platform::toUtf16(model.text);
        if (location < 0 || location + length > static_cast<long long>(text.size())) {
            model = Model{};
            return;
        }
        text.replace(static_cast<std::size_t>(location), static_cast<std::size_t>(length), units);
        model.text = Platform::toUtf8(text);
        return;
    }
    if (model.lengths.empty() || location < 0) {
        model = Model{};
        return;
    }
    auto [block, inside] = blockAt(model, location);
    auto start = blockOffset(model, block);
    auto visible = Platform::toUtf16(model.raws[block]);
    // Foreseen only inside one block, without a line break, in a block without zero-width spaces
    // (where the raw text is the visible one); otherwise the next read reads the blocks again.
    bool foreseen = location - start == inside && location + length <= start + model.lengths[block] - 1 &&
                    with.find('\n') == std::string::npos && visible.find(u'\u200B') == std::u16string::npos &&
                    units.find(u'\u200B') == std::u16string::npos;
    if (!foreseen) {
        model.valid = false;
        return;
    }
    visible.replace(static_cast<std::size_t>(inside), static_cast<std::size_t>(length), units);
    model.raws[block] = Platform::toUtf8(visible);
    bool joined = model.joined;
    model.value = joinedRaws(model.raws);
    measureBlocks(model);
    model.joined = joined;
}

} // namespace

void noteReplaced(Element element, long long location, long long length, const std::string& with) {
    auto& held = Platform::shared<HeldModel>();
    std::lock_guard locked(held.lock);
    if (held.model.editor != element || !held.model.valid) return;
    followEdit(held.model, location, length, with);
    ++held.generation;
}

void forgetModel() {
    auto& held = Platform::shared<HeldModel>();
    std::lock_guard locked(held.lock);
    held.model = Model{};
    ++held.generation;
}

namespace {

// The marker at a paragraph-text offset, walked from the nearest known marker of its block; the
// walk from the block's start when none is known or the walk does not land as counted.
std::optional<TextMarker> modelMarker(Model& model, Element editor, long long offset) {
    auto [block, want] = blockAt(model, offset);
    auto start = blockOffset(model, block);
    const KnownMarker* nearest = nullptr;
    for (auto& anchor : model.anchors) {
        auto inside = anchor.offset - start;
        if (inside < 0 || inside > model.lengths[block] - 1) continue;
        if (!nearest || std::abs(inside - want) < std::abs(nearest->offset - start - want)) nearest = &anchor;
    }
    if (nearest) {
        auto from = *nearest;
        auto steps = want - (from.offset - start);
        if (steps == 0) return from.marker;
        auto reached = from.marker;
        bool walked = true;
        for (long long i = 0; i < std::abs(steps) && walked; ++i) {
            auto next = step(editor, reached, steps > 0);
            if (!next)
                walked = false;
            else
                reached = *next;
        }
        if (walked) {
            auto between = visibleLength(editor, from.marker, reached);
            if (between && *between == std::abs(steps)) {
                remember(model, start + want, reached);
                return reached;
            }
        }
    }
    // The walk from the block's own first marker.
    auto found = paragraphMarker(editor, model.blocks, model.lengths, offset);
    if (found) {
        auto first = blockStart(editor, model.blocks[block]);
        auto seen = first ? visibleLength(editor, *first, *found) : std::nullopt;
        if (seen && *seen == want) remember(model, start + want, *found);
    }
    return found;
}

} // namespace

std::optional<bool> setKnownParagraphSelection(Element editor, long long location, long long length) {
    if (!rangeFunctions() || !switchesAllowModel()) return std::nullopt;
    auto model = loadModel(editor);
    if (!model.valid || model.compose || model.single || model.lengths.empty()) return std::nullopt;
    auto first = modelMarker(model, editor, location);
    std::optional<TextMarker> last;
    if (first) last = length == 0 ? first : modelMarker(model, editor, location + length);
    std::optional<TextMarkerRange> span;
    if (first && last) span = range(editor, *first, *last);
    if (!span) {
        // A known marker the editor no longer takes (its markers go stale with an edit): none of
        // them is trusted, and the full way decides.
        model.anchors.clear();
        model.selection.reset();
        storeModel(editor, std::move(model));
        return std::nullopt;
    }
    bool accepted = setMarkerRange(editor, *span);
    if (accepted) {
        model.selection = Range{location, length};
        model.selectionMarkers = TextMarkerRange{*first, *last};
        model.selectionAt = Clock::now();
    }
    auto lengths = model.lengths;
    auto blocks = model.blocks;
    storeModel(editor, std::move(model));
    if (debugging()) {
        Platform::sleepFor(milliseconds(60));
        auto readback = paragraphSelection(editor, blocks);
        std::string lens;
        for (std::size_t i = 0; i < std::min<std::size_t>(4, lengths.size()); ++i)
            lens += (i ? ", " : "") + std::to_string(lengths[i]);
        Log::write(
            "setPara loc=" + std::to_string(location) + " len=" + std::to_string(length) +
            " ok=" + (accepted ? "true" : "false") + " readback=" +
            (readback ? std::to_string(readback->location) + "," + std::to_string(readback->length) : "-") +
            " lens=[" + lens + "]");
    }
    return accepted;
}

std::optional<bool> setKnownComposeSelection(Element body, long long location, long long length) {
    if (!rangeFunctions()) return std::nullopt;
    auto model = loadModel(body);
    if (!model.valid || !model.compose || model.anchors.empty()) return std::nullopt;
    location = std::max<long long>(location, 0);
    length = std::max<long long>(length, 0);
    // Walks from the known marker nearest to the target; a step refused leaves the full walk.
    auto walkTo = [&](long long target) -> std::optional<TextMarker> {
        const KnownMarker* nearest = nullptr;
        for (auto& anchor : model.anchors)
            if (!nearest || std::abs(anchor.offset - target) < std::abs(nearest->offset - target))
                nearest = &anchor;
        auto reached = nearest->marker;
        auto steps = target - nearest->offset;
        for (long long i = 0; i < std::abs(steps); ++i) {
            auto next = step(body, reached, steps > 0);
            if (!next) return std::nullopt;
            reached = *next;
        }
        return reached;
    };
    auto forget = [&] {
        // A known marker the body no longer takes: none of them is trusted, the full walk decides.
        model.anchors.clear();
        model.selection.reset();
        storeModel(body, std::move(model));
        return std::nullopt;
    };
    auto from = walkTo(location);
    if (!from) return forget();
    auto to = length == 0 ? from : walkTo(location + length);
    if (!to) return forget();
    auto span = range(body, *from, *to);
    if (!span) return forget();
    remember(model, location, *from);
    remember(model, location + length, *to);
    bool accepted = setMarkerRange(body, *span);
    if (accepted) {
        model.selection = Range{location, length};
        model.selectionMarkers = TextMarkerRange{*from, *to};
        model.selectionAt = Clock::now();
    }
    storeModel(body, std::move(model));
    logComposeWrite(body, location, length, accepted);
    return accepted;
}

} // namespace Kestrova::TextMarkers
