// The write side of the text bridge: the smallest changed span goes in through accessibility where
// the field takes it (the span, else the whole value), else as keys typed or pasted behind the edit
// barrier; then the engine's cursor or Visual selection becomes the field's selection.

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Keys/EditBarrier.hpp"
#include "Kestrova/Keys/Layout.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Kestrova/Support/SavedPasteboard.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Synth.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "KsVim/VimEngine.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Utf.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

namespace Kestrova::TextBridge {

namespace {

using Platform::Clock;
using Platform::Element;
using Platform::Range;
using Platform::milliseconds;
namespace KeyCode = Platform::KeyCode;

// What the write side remembers for the life of the world.
struct WriteState {
    Platform::Lock lock;
    std::set<int> ignoringWrites; // only grows
    bool lastWholeValue = false;
};

WriteState& writeState() {
    return Platform::shared<WriteState>();
}

void setLastWholeValue(bool value) {
    auto& state = writeState();
    std::lock_guard held(state.lock);
    state.lastWholeValue = value;
}

bool setting(Setting<bool> name) {
    return Prefs::shared()[name];
}

const char* trueFalse(bool value) {
    return value ? "true" : "false";
}

std::string quotedText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string rangeText(const std::optional<Range>& range) {
    if (!range) return "-";
    return std::to_string(range->location) + "," + std::to_string(range->length);
}

// A place in the old text: the character count of the engine's side, and the UTF-8 and UTF-16
// offsets in the old text.
struct Place {
    KsVim::Index characters = 0;
    std::size_t bytes = 0;
    std::int64_t units = 0;
};

// The smallest changed span, measured against the old text's bytes in place: the large field's
// text is neither split into characters nor converted.
struct Change {
    Place start;          // after the common prefix
    std::size_t endBytes; // before the common suffix, in the old text
    std::int64_t endUnits;
    KsVim::Index suffix; // characters of the engine's text in the common suffix
};

// The UTF-16 length of one character; single code points, the common case, without a call.
std::int64_t unitsOf(const KsVim::Character& character) {
    if (character.isSingle()) return character.first() >= 0x10000 ? 2 : 1;
    return static_cast<std::int64_t>(character.utf16Length());
}

// Whether the character's bytes stand at `at` in the text (ASCII compared in place).
bool standsAt(const KsVim::Character& character, std::string_view text, std::size_t at, std::string& piece,
              std::size_t& size) {
    if (character.isSingle() && character.first() < 0x80) {
        size = 1;
        return at < text.size() && text[at] == static_cast<char>(character.first());
    }
    piece.clear();
    character.appendUtf8(piece);
    size = piece.size();
    return size <= text.size() - std::min(at, text.size()) && text.compare(at, size, piece) == 0;
}

Change comparedSpan(const KsVim::Text& now, std::string_view old) {
    Change change{};
    std::string piece;
    std::size_t size = 0;
    auto count = now.count();
    auto& start = change.start;
    // Stretch by stretch from each end: the buffer is a tree, and a read by index costs a lookup.
    now.walkChunks(0, count, KsVim::Text::Direction::forward,
                   [&](const KsVim::Character* run, std::size_t n, KsVim::Index) {
                       for (std::size_t i = 0; i < n; ++i) {
                           if (!standsAt(run[i], old, start.bytes, piece, size)) return false;
                           start.bytes += size;
                           start.units += unitsOf(run[i]);
                           ++start.characters;
                       }
                       return true;
                   });
    auto endBytes = old.size();
    KsVim::Index suffix = 0;
    now.walkChunks(start.characters, count, KsVim::Text::Direction::backward,
                   [&](const KsVim::Character* run, std::size_t n, KsVim::Index) {
                       for (std::size_t i = n; i-- > 0;) {
                           auto& character = run[i];
                           std::size_t width = character.isSingle() && character.first() < 0x80 ? 1 : 0;
                           if (!width) {
                               piece.clear();
                               character.appendUtf8(piece);
                               width = piece.size();
                           }
                           if (width > endBytes - start.bytes || !standsAt(character, old, endBytes - width, piece, size))
                               return false;
                           endBytes -= width;
                           ++suffix;
                       }
                       return true;
                   });
    change.endBytes = endBytes;
    change.endUnits = start.units + utf16Length(old.substr(start.bytes, endBytes - start.bytes));
    change.suffix = suffix;
    return change;
}

// The UTF-8 offset of a UTF-16 offset of a text; absent beyond its end.
std::optional<std::size_t> bytesAt(std::string_view text, long long units) {
    std::size_t at = 0;
    for (long long seen = 0; seen < units; ++at) {
        if (at >= text.size()) return std::nullopt;
        auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0) == 0x80) continue;
        seen += byte >= 0xF0 ? 2 : 1;
    }
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

std::optional<Range> selectionOf(Element element) {
    return AX::range(element, "AXSelectedTextRange");
}

// The first characters of a text, at most `count` of them.
std::string head(const std::string& text, std::size_t count) {
    auto scalars = Unicode::codePoints(text);
    std::string out;
    for (std::size_t i = 0; i < std::min(count, scalars.size()); ++i)
        out += Unicode::fromCodePoint(scalars[i]);
    return out;
}

// Chromium editors move their selection to the start after a whole-value write; the new value and
// that move are waited for together. Any unreadable piece counts as not yet.
bool chromiumSettled(Element element, const std::string& expected) {
    if (currentValue(element) != expected) return false;
    auto first = TextMarkers::start(element);
    auto selected = AX::value(element, "AXSelectedTextMarkerRange");
    auto* markers = selected ? selected->get<Platform::TextMarkerRange>() : nullptr;
    if (!first || !markers) return false;
    auto length = [&](const Platform::TextMarker& to) -> std::optional<long long> {
        auto span = TextMarkers::range(element, *first, to);
        if (!span) return std::nullopt;
        Platform::AXValue answer;
        if (Platform::accessibility().copyParameterizedAttribute(element, "AXLengthForTextMarkerRange", *span,
                                                                 answer) != Platform::AXError::Success)
            return std::nullopt;
        if (auto* number = answer.get<double>()) return static_cast<long long>(*number);
        return std::nullopt;
    };
    auto toStart = length(markers->start), toEnd = length(markers->end);
    return toStart == 0 && toEnd && *toEnd >= 0;
}

bool isAscii(const KsVim::Character& character) {
    return (character.isSingle() && character.first() < 0x80) || character.utf8() == "\r\n";
}

// A paste keeps the user's pasteboard: every item with every type is put back once this paste's
// barrier is over (the app has pasted, or will not), unless someone wrote the pasteboard since.
SavedPasteboard putOnPasteboard(const std::string& with) {
    return SavedPasteboard::replacedWith(with);
}

void postString(const std::u16string& piece) {
    for (bool down : {true, false}) {
        auto event = Platform::Event::keyboard(0, down);
        event.setUnicodeString(piece);
        Synth::mark(event);
        Platform::events().post(Platform::TapLocation::Session, event);
    }
}

void type(const TextSnapshot& snapshot, long long length, const std::string& with) {
    bool compose = TextMarkers::isCompose(snapshot.element);
    if (compose && length > 0) {
        auto units = Platform::toUtf16(snapshot.text);
        auto from = static_cast<std::size_t>(std::min<long long>(snapshot.selection.location, units.size()));
        auto selected = Platform::toUtf8(units.substr(from, static_cast<std::size_t>(length)));
        if (selected.find('\n') != std::string::npos) {
            // The compose body would join the lines around a selection it replaces by typing.
            Synth::tap(KeyCode::deleteKey, 0);
            Platform::sleepFor(milliseconds(40));
        }
    }
    for (auto& piece : typedPieces(with)) {
        if (piece == u"\n") {
            Synth::tap(KeyCode::returnKey, 0);
            continue;
        }
        if (compose)
            if (auto key = Layout::reverse(Platform::toUtf8(piece))) {
                Synth::tap(key->keyCode, key->flags);
                continue;
            }
        postString(piece);
    }
}

} // namespace

bool lastEditWroteWholeValue() {
    auto& state = writeState();
    std::lock_guard held(state.lock);
    return state.lastWholeValue;
}

bool ignoresWrites(int pid) {
    auto& state = writeState();
    std::lock_guard held(state.lock);
    return state.ignoringWrites.count(pid) > 0;
}

std::vector<std::u16string> typedPieces(const std::string& with) {
    std::vector<std::u16string> pieces;
    for (auto& character : KsVim::Text(with)) {
        auto units = Platform::toUtf16(character.utf8());
        if (character.isNewline() || units == u"\r\n") {
            pieces.push_back(u"\n");
            continue;
        }
        // The event keeps only so many units: a longer character goes in several events, cut
        // between code points.
        std::u16string piece;
        for (std::size_t at = 0; at < units.size();) {
            bool pair = units[at] >= 0xD800 && units[at] < 0xDC00 && at + 1 < units.size();
            auto width = pair ? std::size_t{2} : std::size_t{1};
            if (piece.size() + width > Platform::Event::maxStringLength) {
                pieces.push_back(std::move(piece));
                piece.clear();
            }
            piece.append(units, at, width);
            at += width;
        }
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    return pieces;
}

KeyboardWay keyboardWay(Element element, const std::string& with) {
    if (with.empty()) return KeyboardWay::none;
    for (auto character : autoPairCharacters)
        if (with.find(character) != std::string::npos) return KeyboardWay::paste;
    if (TextMarkers::isCompose(element)) {
        KsVim::Text characters(with);
        if (!std::all_of(characters.begin(), characters.end(), isAscii)) return KeyboardWay::paste;
    }
    return KeyboardWay::type;
}

bool keyboardEdit(const TextSnapshot& snapshot, long long location, long long length, const std::string& with,
                  const std::string& expected) {
    auto element = snapshot.element;
    // A span that is the field's selection already (read moments ago, nothing since) is neither
    // selected again nor waited for.
    if (!TextMarkers::selectionIs(element, location, length)) {
        if (!AX::setRange(element, location, length, std::nullopt)) return false;
        Platform::sleepFor(milliseconds(20));
        if (setting(Settings::debugNonText))
            Log::write("keyboardEdit loc=" + std::to_string(location) + " len=" + std::to_string(length) +
                       " s=" + quotedText(with) + " sel=" + rangeText(selectionOf(element)));
        auto taken = selectionOf(element);
        if (taken && *taken != Range{location, length}) {
            Log::write("keyboard edit: selection not taken (" + rangeText(taken) + ") want (" +
                       rangeText(Range{location, length}) + ")");
            return false;
        }
    }
    std::function<void()> whenDone;
    switch (keyboardWay(element, with)) {
    case KeyboardWay::paste: {
        auto saved = putOnPasteboard(with);
        auto v = Layout::reverse("v");
        if (!v) {
            // Nothing can paste in this layout: the user's pasteboard comes back now.
            saved.restore();
            return false;
        }
        Synth::tap(v->keyCode, Platform::EventFlags::command);
        whenDone = [saved] { Platform::Queue::global()->async([saved] { saved.restore(); }); };
        break;
    }
    case KeyboardWay::type:
        type(snapshot, length, with);
        break;
    case KeyboardWay::none:
        if (length > 0) Synth::tap(KeyCode::deleteKey, 0);
        break;
    }
    TextMarkers::noteReplaced(element, location, length, with);
    EditBarrier::begin(barrierWatch(element), expected, std::move(whenDone));
    return true;
}

namespace {

// The replacement once its span is known good; `expected` is the whole value it leaves.
bool replaceWith(const TextSnapshot& snapshot, long long location, long long length, const std::string& with,
                 const std::string& expected) {
    auto element = snapshot.element;
    bool debugging = setting(Settings::debugNonText);
    auto finalNewline = snapshot.hiddenFinalNewline ? std::string("\n") : std::string();

    if (NotionPage::isLeaf(element)) {
        if (with.find('\n') != std::string::npos) return false;
        return keyboardEdit(snapshot, location, length, with, expected);
    }
    auto pid = AX::pid(element).value_or(0);
    bool codeMirror = isCodeMirror(element);
    if ((codeMirror && isElectron(pid)) || TextMarkers::isCompose(element))
        if (keyboardEdit(snapshot, location, length, with, expected)) return true;

    bool selected = TextMarkers::selectionIs(element, location, length) ||
                    AX::setRange(element, location, length, std::nullopt);
    if (selected && Platform::accessibility().setAttribute(element, "AXSelectedText", with) ==
                        Platform::AXError::Success) {
        TextMarkers::noteReplaced(element, location, length, with);
        // A field whose span writes showed at once before is trusted; the next key's read checks.
        if (auto profile = FieldProfile::held(element); profile && profile->spanWritesShow) return true;
        if (currentValue(element) == expected) {
            FieldProfile::noteSpanWritesShow(element, true);
            return true;
        }
        // Some applications show a span write a moment later.
        Platform::sleepFor(milliseconds(30));
        if (currentValue(element) == expected) return true;
    }
    if (ignoresWrites(pid)) return keyboardEdit(snapshot, location, length, with, expected);

    setLastWholeValue(true);
    bool accepted =
        Platform::accessibility().setAttribute(element, "AXValue", expected) == Platform::AXError::Success;
    if (!accepted) {
        Log::write("AX text write failed for " + AX::string(element, "AXRole").value_or("?"));
    } else if (TextMarkers::isChromiumEditor(element)) {
        auto deadline = Clock::now() + Platform::seconds(0.35);
        while (Clock::now() < deadline && !chromiumSettled(element, expected))
            Platform::sleepFor(milliseconds(6));
    }
    if (accepted) {
        // An application may answer the write and keep its text; any application, not only the
        // Electron ones, so that its edits are not all lost. A slow one shows the write late, and
        // typing the edit on top of a write still on its way would make it twice. It is judged
        // off the tap with the next keys held: compared 60 ms on and, while the text stays as it
        // was, until a quarter second has passed; only then does the edit go in by keys.
        auto before = snapshot.text + finalNewline;
        if (currentValue(element) == before) {
            auto judge = [snapshot, location, length, with, expected, before, pid] {
                auto since = Clock::now();
                Platform::sleepFor(milliseconds(60));
                while (currentValue(snapshot.element) == before && Clock::now() - since < Platform::seconds(0.25))
                    Platform::sleepFor(milliseconds(30));
                if (currentValue(snapshot.element) != before) return;
                {
                    auto& state = writeState();
                    std::lock_guard held(state.lock);
                    state.ignoringWrites.insert(pid);
                    state.lastWholeValue = false;
                }
                Log::write("AX writes ignored by pid " + std::to_string(pid) + ": switching to keyboard edits");
                keyboardEdit(snapshot, location, length, with, expected);
            };
            if (EditBarrier::active())
                judge(); // an edit is in flight already: the keys are held behind it
            else
                EditBarrier::run(judge);
        }
    }
    if (debugging) {
        std::string hex;
        for (auto scalar : Unicode::codePoints(currentValue(element).value_or("nil"))) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(scalar));
            hex += (hex.empty() ? "" : " ") + std::string(digits);
        }
        Log::write(std::string("replace done ok=") + trueFalse(accepted) + " now=" + hex);
    }
    return accepted;
}

void logReplace(const TextSnapshot& snapshot, long long location, long long length, const std::string& with) {
    if (!setting(Settings::debugNonText)) return;
    auto current = currentValue(snapshot.element);
    Log::write("replace loc=" + std::to_string(location) + " len=" + std::to_string(length) +
               " s=" + quotedText(with) + " cur=" + quotedText(current.value_or("nil")));
}

} // namespace

bool replace(const TextSnapshot& snapshot, long long location, long long length, const std::string& with) {
    setLastWholeValue(false);
    logReplace(snapshot, location, length, with);
    if (location < 0 || length < 0) return false;
    auto from = bytesAt(snapshot.text, location), to = bytesAt(snapshot.text, location + length);
    if (!from || !to) return false;
    std::string expected;
    expected.reserve(snapshot.text.size() + with.size() + 1);
    expected.append(snapshot.text, 0, *from).append(with).append(snapshot.text, *to);
    if (snapshot.hiddenFinalNewline) expected += '\n';
    return replaceWith(snapshot, location, length, with, expected);
}

namespace {

// The diagnostic line of a caret write: where the caret shows at once and a quarter of a second
// later, read on the main queue so that a slow application's answers never hold the key.
void logCaretSet(Element element, Range selection, bool whole) {
    Platform::Queue::main()->async([element, selection, whole] {
        auto first = selectionOf(element);
        Platform::Queue::main()->asyncAfter(milliseconds(250), [element, selection, whole, first] {
            auto later = selectionOf(element);
            auto classes = AX::value(element, "AXDOMClassList");
            std::string classText = "nil";
            if (classes) {
                classText = "[";
                for (auto& name : AX::strings(element, "AXDOMClassList"))
                    classText += (classText.size() > 1 ? ", " : "") + quotedText(name);
                classText += "]";
            }
            auto value = currentValue(element);
            Log::write("caret set loc=" + std::to_string(selection.location) + " len=" +
                       std::to_string(selection.length) + " whole=" + trueFalse(whole) +
                       " chromium=" + trueFalse(TextMarkers::isChromiumEditor(element)) + " cls=" + classText +
                       " node=" + trueFalse(AX::value(element, "ChromeAXNodeId").has_value()) +
                       " smr=" + trueFalse(AX::value(element, "AXSelectedTextMarkerRange").has_value()) +
                       " val=" + (value ? quotedText(head(*value, 30)) : std::string("nil")) +
                       " now=" + rangeText(first) + " later=" + rangeText(later));
        });
    });
}

} // namespace

Range apply(const KsVim::VimEngine& engine, const TextSnapshot& snapshot, BlockCursor blockCursor) {
    auto element = snapshot.element;
    const auto& now = engine.text;
    // The smallest changed span. Where the engine's text before the key is known to spell the
    // snapshot's (the last text read, or the last written, byte for byte), the engine's own change
    // record names it, found in what the edit touched; otherwise both texts are compared from each
    // end. A key that changed nothing leaves the text the one known: no walk at all.
    bool changed = false;
    std::string replacement;
    std::int64_t location = 0, length = 0;
    std::size_t fromBytes = 0, endBytes = 0;
    if (auto before = knownCharacters(snapshot.text)) {
        if (before->version() != now.version()) {
            if (auto span = changedSpan(*before, now)) {
                changed = true;
                replacement = now.str(span->from, span->afterEnd);
                location = span->fromUnits;
                length = span->endUnits - span->fromUnits;
                fromBytes = span->fromBytes;
                endBytes = span->endBytes;
            } else {
                noteSameText(now, snapshot.text);
            }
        }
    } else {
        auto change = comparedSpan(now, snapshot.text);
        changed = change.start.bytes != change.endBytes || change.start.characters != now.count() - change.suffix;
        if (changed) {
            replacement = now.str(change.start.characters, now.count() - change.suffix);
            location = change.start.units;
            length = change.endUnits - change.start.units;
            fromBytes = change.start.bytes;
            endBytes = change.endBytes;
        }
    }
    // The new text, for the write and the selection: the old one around the replacement, bytes
    // copied, never converted.
    std::string text;
    if (changed) {
        text.reserve(snapshot.text.size() + replacement.size() + 1);
        text.append(snapshot.text, 0, fromBytes).append(replacement).append(snapshot.text, endBytes);
        setLastWholeValue(false);
        logReplace(snapshot, location, length, replacement);
        replaceWith(snapshot, location, length, replacement,
                    snapshot.hiddenFinalNewline ? text + "\n" : text);
    }
    auto count = now.count();
    auto cursor = std::clamp<KsVim::Index>(engine.cursor, 0, count);
    Range selection{utf16Offset(now, cursor), 0};
    switch (engine.mode) {
    case KsVim::Mode::normal:
    case KsVim::Mode::search:
    case KsVim::Mode::command:
        // The caret shows as a one-character selection over the character under it.
        if (blockCursor == BlockCursor::on && cursor < count && !now.isNewlineAt(cursor))
            selection.length = unitsOf(now.at(cursor));
        break;
    case KsVim::Mode::visual:
    case KsVim::Mode::visualLine:
        if (auto visual = engine.selection()) {
            selection.location = utf16Offset(now, visual->start);
            selection.length = utf16Offset(now, std::min(visual->end + 1, count)) - selection.location;
        }
        break;
    case KsVim::Mode::insert:
        break;
    }
    // Only a rich editor's marker writes need the text; an unchanged one is the snapshot's.
    std::optional<std::string> markerText;
    if (TextMarkers::isChromiumEditor(element)) markerText = changed ? text : snapshot.text;
    // The field now shows the new text: the next key's read is known by one byte comparison.
    if (changed) noteSameText(now, std::move(text));
    // The selection, and the holding of it after a whole-value write.
    auto setSelection = [element, selection, text = std::move(markerText), changed] {
        AX::setRange(element, selection.location, selection.length, text);
        if (isCodeMirror(element)) {
            auto deadline = Clock::now() + Platform::seconds(0.25);
            while (selectionOf(element) != selection && Clock::now() < deadline)
                Platform::sleepFor(milliseconds(10));
        }
        bool whole = lastEditWroteWholeValue();
        if (changed && whole && !setting(Settings::disableStabilize) && TextMarkers::isChromiumEditor(element)) {
            TextMarkers::stabilizeSelection(element, selection.location, selection.length, text.value_or(""));
        } else if (changed && whole) {
            // After a whole-value write some editors put the caret back a moment later.
            for (int check = 0; check < 3; ++check) {
                Platform::sleepFor(milliseconds(25));
                auto seen = selectionOf(element);
                if (!seen || *seen == selection) break;
                AX::setRange(element, selection.location, selection.length, text);
            }
        }
    };
    if (EditBarrier::active()) {
        // Typed or pasted keys, or the judgement of a write that has not shown yet, are still on
        // their way: the selection waits for them.
        EditBarrier::afterEdit(setSelection);
        return selection;
    }
    setSelection();
    bool whole = lastEditWroteWholeValue();
    if (setting(Settings::debugNonText)) logCaretSet(element, selection, whole);
    return selection;
}

} // namespace Kestrova::TextBridge
