#pragma once
// What a text field is, asked once when the keys start going to it: the editor family, its role and
// subrole, whether it is a password field, its process and bundle, the final-newline rule, whether
// the block cursor shows in it, and the DOM classes where they decide anything. None of these
// answers change while the element lives, so the key path reads them here instead of asking the
// application on every key. One profile is held at a time: the field the keys go to. It is built
// again when the keys go to another element, and forgotten when the focus may have moved.

#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

enum class EditorFamily { native, markerEditor, blockPage, composeBody, codeMirror, electron };
std::string_view familyName(EditorFamily family);

struct FieldProfile {
    Platform::Element element;
    int pid = 0;
    std::optional<std::string> bundle;
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> domIdentifier;
    std::vector<std::string> classes; // empty when missing
    bool hasNodeId = false;           // "ChromeAXNodeId" answers
    bool hasMarkerSelection = false;  // "AXSelectedTextMarkerRange" answers

    bool secure = false;       // a password field, by role or subrole
    bool pageRoot = false;     // the editable container of a page of blocks, not a block
    bool pageBlock = false;    // one block of such a page
    bool compose = false;      // a Mail compose body
    bool markerEditor = false; // a rich web editor by its classes (the debug switches aside)
    bool codeMirror = false;
    bool electron = false;
    bool finalNewline = false; // the application adds a final newline nobody typed
    bool searchField = false;  // shows its plain caret, not the block cursor
    EditorFamily family = EditorFamily::native;
    bool answered = true; // false: the application did not answer, and nothing here is known

    // Learned while held: a span write into this field showed at once, so later ones are trusted
    // and the next key's read is their check.
    bool spanWritesShow = false;

    // Value and selection come with one request, and need no marker walk.
    bool plainReads() const;
    // One read a key tells the text, the selection and whether the field still has the focus:
    // the plain fields, and the rich editors and compose bodies whose reads learn as they go.
    bool knownReads() const;

    // Asks the application (one batched request, more only for a web area that may be a Mail
    // compose body) and classifies.
    static FieldProfile build(Platform::Element element);

    // The held profile of `element`, built first when another element's (or none) is held. For the
    // key path: only the field the keys go to is held.
    static FieldProfile hold(Platform::Element element);
    // The held profile, when it is `element`'s.
    static std::optional<FieldProfile> held(Platform::Element element);
    // The focus may have moved, or the field went away: the next key builds afresh.
    static void forget();

    static void noteSpanWritesShow(Platform::Element element, bool show);
};

} // namespace Kestrova
