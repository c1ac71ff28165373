/*
 * Sorts a text field into an editor family from its accessibility attributes and keeps one
 * finished profile in a shared slot behind a lock. A build asks for role and subrole first, then
 * for the web attributes, and derives the flags and the family from the answers. Callers on the
 * key path get the kept copy or trigger a build; other readers only look, and get nothing when the
 * slot belongs to another element. Profiles leave the slot as copies, so no caller holds a
 * reference into it.
 */
#include "Kestrova/TextFields/FieldProfile.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "Kestrova/TextFields/TextMarkers.hpp"
#include "Platform/Components.hpp"
#include "Platform/Lock.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace Kestrova {

namespace {

// The profile held in this world; read from the key path, the edit barrier's queue and the focus
// watcher, so copied out under the lock.
struct HeldProfile {
    Platform::Lock lock;
    std::optional<FieldProfile> profile;
};

HeldProfile& heldProfile() {
    return Platform::shared<HeldProfile>();
}

// What the classifiers ask: the role and subrole first, for nothing more is asked of a password
// field; then the rest, in one request.
const std::vector<std::string> kindAttributes = {"AXRole", "AXSubrole"};
// The order is a contract with build, which reads the answers by position: classes at 0, node id
// at 1, marker selection at 2, DOM identifier at 3. A name added or moved here needs the same
// change there.
const std::vector<std::string> webAttributes = {"AXDOMClassList", "ChromeAXNodeId", "AXSelectedTextMarkerRange",
                                                "AXDOMIdentifier"};

// The class names of the script-driven editors that are read through markers.
constexpr std::string_view editorMarkers[] = {"prosemirror", "tiptap", "ql-editor", "lexical",
                                              "drafteditor-root", "cm-content", "slate", "trix-editor"};

std::optional<std::string> text(const Platform::AXValue& value) {
    if (auto* found = value.get<std::string>()) return *found;
    return std::nullopt;
}

// One item that is not a string discards the whole list, so a partly readable class list counts as
// a missing one.
std::vector<std::string> names(const Platform::AXValue& value) {
    std::vector<std::string> out;
    auto* list = value.get<Platform::AXArray>();
    if (!list) return out;
    for (auto& item : *list) {
        auto* name = item.get<std::string>();
        if (!name) return {};
        out.push_back(*name);
    }
    return out;
}

bool holds(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string lowered(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string_view familyName(EditorFamily family) {
    switch (family) {
    case EditorFamily::native: return "native";
    case EditorFamily::markerEditor: return "marker editor";
    case EditorFamily::blockPage: return "block page";
    case EditorFamily::composeBody: return "compose body";
    case EditorFamily::codeMirror: return "CodeMirror";
    case EditorFamily::electron: return "Electron";
    }
    return "?";
}

bool FieldProfile::plainReads() const {
    return !secure && !pageRoot && !compose && !markerEditor && !hasMarkerSelection;
}

// The second half lets in compose bodies and marker editors, which plainReads turns down. A field
// that has a marker selection but is neither of the two fails both halves.
bool FieldProfile::knownReads() const {
    return plainReads() || (!secure && !pageRoot && !pageBlock && (compose || markerEditor));
}

FieldProfile FieldProfile::build(Platform::Element element) {
    FieldProfile profile;
    profile.element = element;
    // Zero stands for an unknown process, and the Electron test below is skipped for it.
    profile.pid = AX::pid(element).value_or(0);
    profile.bundle = AX::bundleIdentifier(element);
    auto& ax = Platform::accessibility();
    std::vector<Platform::AXValue> values;
    // The size check protects the indexing below. On failure the family stays native, and answered
    // = false keeps hold from storing the profile.
    if (ax.copyMultipleAttributeValues(element, kindAttributes, values) != Platform::AXError::Success ||
        values.size() != kindAttributes.size()) {
        profile.answered = false;
        return profile;
    }
    profile.role = text(values[0]);
    profile.subrole = text(values[1]);
    profile.secure = profile.role == "AXSecureTextField" || profile.subrole == "AXSecureTextField";
    // The profile still counts as answered here, so hold keeps it and a password field is not
    // asked again on each key.
    if (profile.secure) return profile;
    if (ax.copyMultipleAttributeValues(element, webAttributes, values) == Platform::AXError::Success &&
        values.size() == webAttributes.size()) {
        profile.classes = names(values[0]);
        profile.hasNodeId = !values[1].isNone();
        profile.hasMarkerSelection = !values[2].isNone();
        profile.domIdentifier = text(values[3]);
    } else {
        // Role and subrole are known by now, so classification goes on without classes, but the
        // result is not kept.
        profile.answered = false;
    }
    profile.pageRoot = holds(profile.classes, "whenContentEditable");
    // Only the leaf class is matched by prefix, so it may carry a suffix; notranslate has to match
    // exactly.
    profile.pageBlock = profile.role == "AXTextArea" && holds(profile.classes, "notranslate") &&
                        std::any_of(profile.classes.begin(), profile.classes.end(), [](const std::string& name) {
                            return name.starts_with("content-editable-leaf");
                        });
    // Both web answers are required before the class names count. They are matched as lower-case
    // substrings: "ProseMirror-focused" folds to "prosemirror-focused", which contains
    // "prosemirror".
    if (profile.hasNodeId && profile.hasMarkerSelection)
        for (auto& name : profile.classes) {
            auto folded = lowered(name);
            for (auto marker : editorMarkers)
                if (folded.find(marker) != std::string::npos) profile.markerEditor = true;
        }
    profile.codeMirror = holds(profile.classes, "cm-content");
    profile.electron = profile.pid && TextBridge::isElectron(profile.pid);
    profile.finalNewline = TextBridge::contains(TextBridge::finalNewlineApps, profile.bundle);
    profile.searchField = profile.role == "AXSearchField" || profile.subrole == "AXSearchField";
    // Only a web area can be a compose body; the test walks the window, and is remembered per process.
    if (profile.role == "AXWebArea") profile.compose = TextMarkers::isCompose(element);
    // Several flags can hold at once, and the first match decides. A cm-content field in an
    // Electron application is a marker editor if it has a node id and a marker selection, and
    // CodeMirror otherwise; Electron is left for fields with no closer match.
    if (profile.compose)
        profile.family = EditorFamily::composeBody;
    else if (profile.pageBlock)
        profile.family = EditorFamily::blockPage;
    else if (profile.markerEditor)
        profile.family = EditorFamily::markerEditor;
    else if (profile.codeMirror)
        profile.family = EditorFamily::codeMirror;
    else if (profile.electron)
        profile.family = EditorFamily::electron;
    return profile;
}

FieldProfile FieldProfile::hold(Platform::Element element) {
    auto& held = heldProfile();
    {
        std::lock_guard locked(held.lock);
        if (held.profile && held.profile->element == element) return *held.profile;
    }
    // Built outside the lock: the application's answers may take a while.
    auto profile = build(element);
    // The slot may have changed during the build. The later store wins, and each caller still gets
    // the profile of the element it asked about.
    std::lock_guard locked(held.lock);
    // An application that did not answer is asked again on the next key.
    if (profile.answered)
        held.profile = profile;
    else
        held.profile.reset();
    return profile;
}

std::optional<FieldProfile> FieldProfile::held(Platform::Element element) {
    auto& held = heldProfile();
    std::lock_guard locked(held.lock);
    if (held.profile && held.profile->element == element) return held.profile;
    return std::nullopt;
}

void FieldProfile::forget() {
    {
        // The inner scope releases the lock before the marker model is dropped, so the two are
        // never nested here.
        auto& held = heldProfile();
        std::lock_guard locked(held.lock);
        held.profile.reset();
    }
    TextMarkers::forgetModel();
}

void FieldProfile::noteSpanWritesShow(Platform::Element element, bool show) {
    auto& held = heldProfile();
    std::lock_guard locked(held.lock);
    // The note is dropped when the slot has moved on, so what one field taught is not applied to
    // another. A fresh build starts again from false.
    if (held.profile && held.profile->element == element) held.profile->spanWritesShow = show;
}

} // namespace Kestrova
