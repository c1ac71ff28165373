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
        if (isCompose(element))
            if (auto selected = selectionRange(element)) return selected;
        if (switchOn(Settings::disableMarkerReads) || !isChromiumEditor(element)) return std::nullopt;
        if (auto paragraphs = blocks(element))
            if (auto selected = paragraphSelection(element, *paragraphs)) return selected;
        return selectionRange(element);
    };
    paths.setSelection = [](Element element, long long location, long long length,
                            const std::optional<std::string>& text) -> std::optional<bool> {
        if (TextBridge::isSecure(element)) return std::nullopt;
        if (isCompose(element)) return setComposeSelection(element, location, length);
        // Without the range functions a rich editor takes the plain write, the best it can get.
        if (switchOn(Settings::disableMarkerWrites) || !rangeFunctions() || !isChromiumEditor(element))
            return std::nullopt;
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
    if (debugging()) {
        Platform::sleepFor(milliseconds(50));
        auto readback = selectionRange(element);
        Log::write(
            "setCompose loc=" + std::to_string(location) + " len=" + std::to_string(length) +
            " ok=" + (accepted ? "true" : "false") + " readback=" +
            (readback ? std::to_string(readback->location) + "," + std::to_string(readback->length) : "-"));
    }
    return accepted;
}

} // namespace Kestrova::TextMarkers
