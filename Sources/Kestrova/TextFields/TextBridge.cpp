#include "Kestrova/TextFields/TextBridge.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/FieldProfile.hpp"
#include "Kestrova/TextFields/NotionPage.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Kestrova/TextFields/TextOffsets.hpp"
#include "KsVim/VimEngine.hpp"
#include "Platform/Components.hpp"
#include "Platform/Files.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Utf.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace Kestrova {

using Platform::Element;
using Platform::Range;

Utf16Map::Utf16Map(const KsVim::Text& characters) {
    offsets.reserve(characters.size() + 1);
    std::int64_t sum = 0;
    // Stretch by stretch: the buffer is a tree, and reading it by index costs a lookup a character.
    characters.forEachChunk(0, characters.count(), [&](const KsVim::Character* run, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            offsets.push_back(sum);
            auto& character = run[i];
            // One code point is most characters: one unit, or a surrogate pair beyond the basic plane.
            sum += character.isSingle() ? (character.first() > 0xFFFF ? 2 : 1)
                                        : static_cast<std::int64_t>(character.utf16Length());
        }
    });
    offsets.push_back(sum);
}

KsVim::Index Utf16Map::charIndex(std::int64_t offset) const {
    if (offsets.size() < 2) return 0;
    std::size_t low = 0, high = offsets.size() - 1;
    while (low < high) {
        auto middle = (low + high) / 2;
        if (offsets[middle] < offset)
            low = middle + 1;
        else
            high = middle;
    }
    return static_cast<KsVim::Index>(low);
}

std::int64_t Utf16Map::offset(KsVim::Index index) const {
    auto last = static_cast<KsVim::Index>(offsets.size()) - 1;
    return offsets[static_cast<std::size_t>(std::clamp<KsVim::Index>(index, 0, last))];
}

namespace TextBridge {

namespace {

// Answers of `isElectron` for the life of the world; a reused process id keeps its first answer.
struct ElectronCache {
    Platform::Lock lock;
    std::map<int, bool> answers;
};

constexpr std::string_view electronFramework = "Contents/Frameworks/Electron Framework.framework";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file URL, percent escapes decoded; absent for any other URL.
std::optional<std::string> filePath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    url.remove_prefix(scheme.size());
    if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            int high = hexDigit(url[i + 1]), low = hexDigit(url[i + 2]);
            if (high >= 0 && low >= 0) {
                path += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        path += url[i];
    }
    return path;
}

bool endsWithNewline(std::string_view text) {
    return !text.empty() && text.back() == '\n';
}

// The byte length of the last character of a text that ends with "\n" ("\r\n" is one character).
std::size_t finalNewlineBytes(std::string_view text) {
    return text.size() >= 2 && text[text.size() - 2] == '\r' ? 2 : 1;
}

// Shows a placeholder: the value is the description (a newline may follow) and the editor's first
// paragraph is marked empty.
bool showsPlaceholder(Element element, const std::string& value, bool chromium) {
    if (!chromium) return false;
    auto description = AX::string(element, "AXDescription");
    if (!description || description->empty()) return false;
    if (value != *description && value != *description + "\n") return false;
    auto children = AX::children(element);
    if (children.empty()) return false;
    for (auto& name : AX::strings(children.front(), "AXDOMClassList"))
        if (name.find("empty") != std::string::npos) return true;
    return false;
}

} // namespace

namespace {
bool sameCharacters(const KsVim::Text& characters, std::string_view utf8);

// The world's last text found (or made) equal to a field's content, with that content, and the
// character offsets of the latest text asked about: a key asks these of one text several times,
// and an edit changes them only where it changed the text.
struct KnownText {
    Platform::Lock lock;
    std::optional<KsVim::Text> characters;
    std::string utf8;
    std::optional<KsVim::Text> measured; // the text `offsets` describe
    std::optional<TextOffsets> offsets;
};

KnownText& knownText() {
    return Platform::shared<KnownText>();
}

// The offsets of `characters`, brought there from the last text measured by the change between
// the two (under the lock).
const TextOffsets& offsetsOf(KnownText& known, const KsVim::Text& characters) {
    auto& offsets = known.offsets;
    if (offsets && offsets->version() == characters.version()) return *offsets;
    if (offsets && known.measured) {
        if (auto change = known.measured->changeTo(characters))
            offsets->update(characters, *change);
        else
            offsets.emplace(characters); // the same characters under another version: rare
    } else {
        offsets.emplace(characters);
    }
    known.measured = characters;
    return *offsets;
}

} // namespace

// A key asks this several times of one unchanged text; a text's version names its content for
// good, so the last pair found (or made) equal answers again with one byte comparison.
bool knownSame(const KsVim::Text& characters, std::string_view utf8) {
    auto& known = knownText();
    std::unique_lock held(known.lock);
    return known.characters && known.characters->version() == characters.version() && known.utf8 == utf8;
}

void noteSameText(const KsVim::Text& characters, std::string utf8) {
    auto& known = knownText();
    std::unique_lock held(known.lock);
    known.characters = characters;
    known.utf8 = std::move(utf8);
}

std::optional<KsVim::Text> knownCharacters(std::string_view utf8) {
    auto& known = knownText();
    std::unique_lock held(known.lock);
    if (known.characters && known.utf8 == utf8) return known.characters;
    return std::nullopt;
}

bool sameText(const KsVim::Text& characters, std::string_view utf8) {
    if (knownSame(characters, utf8)) return true;
    if (!sameCharacters(characters, utf8)) return false;
    noteSameText(characters, std::string(utf8));
    return true;
}

std::int64_t utf16Offset(const KsVim::Text& characters, KsVim::Index index) {
    auto& known = knownText();
    std::unique_lock held(known.lock);
    return offsetsOf(known, characters).units(index);
}

KsVim::Index charIndexOf(const KsVim::Text& characters, std::int64_t units) {
    auto& known = knownText();
    std::unique_lock held(known.lock);
    return offsetsOf(known, characters).charIndex(units);
}

std::optional<ChangedSpan> changedSpan(const KsVim::Text& before, const KsVim::Text& after) {
    auto change = before.changeTo(after);
    if (!change) return std::nullopt;
    auto& known = knownText();
    std::unique_lock held(known.lock);
    ChangedSpan span;
    {
        auto& old = offsetsOf(known, before);
        span.fromUnits = old.units(change->from);
        span.endUnits = old.units(change->end);
        span.fromBytes = static_cast<std::size_t>(old.bytes(change->from));
        span.endBytes = static_cast<std::size_t>(old.bytes(change->end));
    }
    span.from = change->from;
    span.afterEnd = change->afterEnd;
    // The offsets follow the text the engine now holds, over what changed.
    offsetsOf(known, after);
    return span;
}

namespace {

bool sameCharacters(const KsVim::Text& characters, std::string_view utf8) {
    std::size_t at = 0;
    std::string piece;
    bool same = true;
    auto compare = [&](const KsVim::Character& character) {
        // Most characters of most fields are ASCII: one byte, compared in place.
        if (character.isSingle() && character.first() < 0x80) {
            if (at >= utf8.size() || utf8[at] != static_cast<char>(character.first())) return false;
            ++at;
            return true;
        }
        piece.clear();
        character.appendUtf8(piece);
        if (piece.size() > utf8.size() - at || utf8.compare(at, piece.size(), piece) != 0) return false;
        at += piece.size();
        return true;
    };
    characters.walkChunks(0, characters.count(), KsVim::Text::Direction::forward,
                          [&](const KsVim::Character* run, std::size_t count, KsVim::Index) {
                              for (std::size_t i = 0; i < count && same; ++i)
                                  same = compare(run[i]);
                              return same;
                          });
    return same && at == utf8.size();
}

} // namespace

long long utf16Length(std::string_view utf8) {
    long long units = 0;
    for (unsigned char byte : utf8) {
        if ((byte & 0xC0) == 0x80) continue; // a continuation byte
        units += byte >= 0xF0 ? 2 : 1;       // four-byte sequences lie beyond the basic plane
    }
    return units;
}

bool isSecure(Element element) {
    if (auto profile = FieldProfile::held(element)) return profile->secure;
    return AX::isSecure(element);
}

std::optional<std::string> currentValue(Element element) {
    if (TextMarkers::isCompose(element)) return TextMarkers::composeText(element);
    auto value = AX::string(element, "AXValue");
    if (!value) return std::nullopt;
    bool chromium = TextMarkers::isChromiumEditor(element);
    if (chromium) {
        if (auto known = TextMarkers::knownParagraphText(element)) return known;
        if (auto paragraphs = TextMarkers::blocks(element)) return TextMarkers::paragraphText(element, *paragraphs);
    }
    if (value->empty()) return value;
    if (*value == "\n" && isCodeMirror(element) && AX::children(element).size() <= 1) return std::string();
    if (showsPlaceholder(element, *value, chromium)) return std::string();
    return value;
}

namespace {

// The snapshot's final steps: a placeholder's selection, the final newline nobody typed.
void finishSnapshot(TextSnapshot& snapshot, bool rawShowsText, bool finalNewlineApp) {
    // The field shows placeholder or hidden text that its value reported as empty.
    if (snapshot.text.empty() && snapshot.selection != Range{0, 0} && rawShowsText)
        snapshot.selection = {0, 0};
    auto& value = snapshot.text;
    if (endsWithNewline(value) && value.size() > finalNewlineBytes(value) && finalNewlineApp) {
        value.resize(value.size() - finalNewlineBytes(value));
        auto limit = utf16Length(value);
        auto& range = snapshot.selection;
        if (range.location > limit) range = {limit, 0};
        if (range.location + range.length > limit) range.length = limit - range.location;
        snapshot.hiddenFinalNewline = true;
    }
}

// A field known to answer its value and selection plainly: one request, with whether it still has
// the focus and what is on screen.
std::optional<TextSnapshot> plainRead(Element element, const FieldProfile& profile) {
    static const std::vector<std::string> batch = {"AXValue", "AXSelectedTextRange", "AXFocused",
                                                   "AXVisibleCharacterRange"};
    std::vector<Platform::AXValue> values;
    if (Platform::accessibility().copyMultipleAttributeValues(element, batch, values) !=
            Platform::AXError::Success ||
        values.size() != batch.size())
        return std::nullopt;
    auto* value = values[0].get<std::string>();
    auto* selection = values[1].get<Range>();
    if (!value || !selection) return std::nullopt;
    bool rawShowsText = !value->empty();
    TextSnapshot snapshot{element, std::move(*value), *selection, false, std::nullopt, std::nullopt};
    if (snapshot.text == "\n" && profile.codeMirror && AX::children(element).size() <= 1)
        snapshot.text.clear();
    if (auto* focused = values[2].get<bool>()) snapshot.focused = *focused;
    if (auto* visible = values[3].get<Range>()) snapshot.visible = *visible;
    snapshot.visibleAsked = true;
    finishSnapshot(snapshot, rawShowsText, profile.finalNewline);
    return snapshot;
}

// A rich editor or a compose body, read with what the last reads learned.
std::optional<TextSnapshot> knownRead(Element element, const FieldProfile& profile) {
    std::optional<TextMarkers::KnownRead> known;
    if (profile.compose)
        known = TextMarkers::readCompose(element);
    else if (profile.markerEditor && TextMarkers::isChromiumEditor(element))
        known = TextMarkers::readRichEditor(element);
    if (!known) return std::nullopt;
    TextSnapshot snapshot{element, std::move(known->text), known->selection, false, std::nullopt, std::nullopt};
    snapshot.focused = known->focused;
    snapshot.visible = known->visible;
    snapshot.visibleAsked = true;
    finishSnapshot(snapshot, !known->rawValue.empty(), profile.finalNewline);
    return snapshot;
}

} // namespace

std::optional<TextSnapshot> read(Element element) {
    if (auto profile = FieldProfile::held(element)) {
        if (profile->secure || profile->pageRoot) return std::nullopt;
        if (contains(notTextRoles, profile->role) && !profile->compose) return std::nullopt;
        if (profile->plainReads()) return plainRead(element, *profile);
        if (auto known = knownRead(element, *profile)) return known;
        auto text = currentValue(element);
        if (!text) return std::nullopt;
        auto selection = AX::range(element, "AXSelectedTextRange");
        if (!selection) return std::nullopt;
        TextSnapshot snapshot{element, std::move(*text), *selection, false, std::nullopt, std::nullopt};
        std::optional<std::string> raw;
        if (snapshot.text.empty() && snapshot.selection != Range{0, 0}) raw = AX::string(element, "AXValue");
        finishSnapshot(snapshot, raw && !raw->empty(), profile->finalNewline);
        return snapshot;
    }
    auto role = AX::string(element, "AXRole");
    // The role alone misses the password fields that report a text field's role.
    if (role == "AXSecureTextField" || AX::string(element, "AXSubrole") == "AXSecureTextField")
        return std::nullopt;
    if (contains(notTextRoles, role) && !TextMarkers::isCompose(element)) return std::nullopt;
    auto classes = NotionPage::classes(element);
    if (std::find(classes.begin(), classes.end(), "whenContentEditable") != classes.end()) return std::nullopt;
    auto text = currentValue(element);
    if (!text) return std::nullopt;
    auto selection = AX::range(element, "AXSelectedTextRange");
    if (!selection) return std::nullopt;
    TextSnapshot snapshot{element, std::move(*text), *selection, false, std::nullopt, std::nullopt};
    if (snapshot.text.empty() && snapshot.selection != Range{0, 0}) {
        // The field shows placeholder or hidden text that its value reported as empty.
        auto raw = AX::string(element, "AXValue");
        if (raw && !raw->empty()) snapshot.selection = {0, 0};
    }
    auto& value = snapshot.text;
    if (endsWithNewline(value) && value.size() > finalNewlineBytes(value) &&
        contains(finalNewlineApps, AX::bundleIdentifier(element))) {
        value.resize(value.size() - finalNewlineBytes(value));
        auto limit = utf16Length(value);
        auto& range = snapshot.selection;
        if (range.location > limit) range = {limit, 0};
        if (range.location + range.length > limit) range.length = limit - range.location;
        snapshot.hiddenFinalNewline = true;
    }
    return snapshot;
}

EditBarrier::Watched barrierWatch(Element element) {
    return {[element] { return currentValue(element); },
            [element] { return isCodeMirror(element) || TextMarkers::isCompose(element); }};
}

std::optional<Platform::Rect> caretBounds(Element element) {
    auto selection = AX::range(element, "AXSelectedTextRange");
    if (!selection) return std::nullopt;
    Platform::AXValue answer;
    if (Platform::accessibility().copyParameterizedAttribute(element, "AXBoundsForRange", *selection, answer) !=
        Platform::AXError::Success)
        return std::nullopt;
    auto* rect = answer.get<Platform::Rect>();
    if (!rect || rect->size.width + rect->size.height <= 0) return std::nullopt;
    return *rect;
}

std::optional<std::string> bundlePath(int pid) {
    auto app = AX::runningApplication(pid);
    auto path = app && app->bundleURL ? filePath(*app->bundleURL) : std::nullopt;
    if (path && path->size() > 1 && path->back() == '/') path->pop_back();
    return path;
}

bool isElectron(int pid) {
    auto& cache = Platform::shared<ElectronCache>();
    {
        std::lock_guard held(cache.lock);
        if (auto found = cache.answers.find(pid); found != cache.answers.end()) return found->second;
    }
    bool answer = false;
    if (auto path = bundlePath(pid))
        answer = Platform::Files::exists(Platform::Files::join(*path, electronFramework));
    std::lock_guard held(cache.lock);
    return cache.answers.emplace(pid, answer).first->second;
}

bool isCodeMirror(Element element) {
    if (auto profile = FieldProfile::held(element)) return profile->codeMirror;
    auto classes = AX::strings(element, "AXDOMClassList");
    return std::find(classes.begin(), classes.end(), "cm-content") != classes.end();
}

} // namespace TextBridge

} // namespace Kestrova
