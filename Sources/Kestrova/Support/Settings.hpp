/*
 * Turns two macro lists of settings into compile-time constants. Each row is expanded near the end
 * of the header into one `Setting<T>`, whose type parameter carries how the value is read and
 * whose only data is the stored key. `Shape` maps that parameter to the type a read answers and
 * the type a write takes, so the operator and `set` in Prefs get their signatures from the setting
 * handed to them. Both list macros stay defined afterwards, so an includer can expand them again
 * with a macro of its own.
 */
#pragma once
// Every setting the product reads or writes, one `constexpr Setting<T>` each, so a key is named
// once and a misspelt one does not compile: `Prefs::shared()[Settings::vimEnabled]`.
//
// `T` is how the setting is read (Prefs.hpp): `bool`, `long long`, `double`, `std::string`,
// `std::vector<std::string>` (strings only), `Settings::Dictionary` (a JSON object) or
// `Settings::Value` (any JSON value). The stored values keep their shape in the settings files.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

// `T` is only a tag: no member has that type, so a setting is as cheap to copy as its key, and
// Prefs takes it by value. Settings read in different ways are different types. In
// `set(Settings::shiftWidth, 8)` the setting alone fixes `T` as `long long`, and the int 8 is
// converted to it.
template <class T> struct Setting {
    using Type = T;
    // Does not own its characters. The lists below fill it from string literals, which live as
    // long as the program; a view of a temporary string would dangle.
    std::string_view key;
};

namespace Settings {

// An empty tag that never holds the data; its `Shape` below puts JSON in its place.
struct Dictionary {};
// Reads and writes the same C++ types as `Dictionary`, but is a type of its own so that code
// choosing by `T` can tell "any JSON value" from "an object only".
struct Value {};
using Strings = std::vector<std::string>;

// What a read of a setting answers and what a write takes, by how it is read.
template <class T> struct Shape {
    using Read = std::optional<T>;
    using Written = T;
};
// A plain bool rather than an optional, so a read can stand directly in a condition. An
// `std::optional<bool>` holding false would test as true there.
template <> struct Shape<bool> {
    using Read = bool;
    using Written = bool;
};
// Matches `long long` exactly: a setting declared with `int` would fall to the general template
// and read as an optional.
template <> struct Shape<long long> {
    using Read = long long;
    using Written = long long;
};
// Keeps a read such as `labelOpacity` usable in arithmetic without unwrapping it first.
template <> struct Shape<double> {
    using Read = double;
    using Written = double;
};
// The general template would answer an optional of the empty tag, which carries nothing. Naming
// the JSON type needs only the forward declaration included above; code that handles such a value
// needs the full nlohmann header.
template <> struct Shape<Dictionary> {
    using Read = std::optional<nlohmann::json>;
    using Written = nlohmann::json;
};
// Inherits both aliases, so the two tags cannot drift apart in what they read or write.
template <> struct Shape<Value> : Shape<Dictionary> {};
// Shortens the lookup for signatures: `Read<bool>` is `bool`, while `Read<Strings>` is an optional
// vector of strings.
template <class T> using Read = typename Shape<T>::Read;
// Not an optional for the types used in these lists: a write supplies a value, and taking a
// setting away is the job of `Prefs::remove`.
template <class T> using Written = typename Shape<T>::Written;

// The shipped defaults, registered in this order when the settings store opens: identifier, how it
// is read, then its default (none for an empty list or dictionary).
#define KESTROVA_REGISTERED_SETTINGS(X)                                                                      \
    X(showMenuBarIcon, bool, true)                                                                           \
    X(hyperKey, std::string, "none")                                                                         \
    X(hyperIncludeShift, bool, false)                                                                        \
    X(hyperReplaceDisplay, bool, true)                                                                       \
    X(hyperEscKey, std::string, "space")                                                                     \
    X(hyperEscEnabled, bool, true)                                                                           \
    X(hyperEscTipDone, bool, false)                                                                          \
    X(hyperEscTipShown, long long, 0)                                                                        \
    X(onboardingDone, bool, false)                                                                           \
    X(analyticsEnabled, bool, true)                                                                          \
    X(debugMenuEnabled, bool, false)                                                                         \
    X(devBuilds, bool, false)                                                                                \
    X(vimEnabled, bool, true)                                                                                \
    X(nonTextVim, bool, true)                                                                                \
    X(normalInputSource, std::string, "")                                                                    \
    X(enterWithEsc, bool, true)                                                                              \
    X(enterShortcutEnabled, bool, false)                                                                     \
    X(enterShortcut, std::string, "ctrl+[")                                                                  \
    X(doubleEscape, bool, true)                                                                              \
    X(escapeModifier, std::string, "cmd")                                                                    \
    X(blockCursor, bool, true)                                                                               \
    X(unnamedClipboard, bool, true)                                                                          \
    X(shiftWidth, long long, 4)                                                                              \
    X(useTabs, bool, false)                                                                                  \
    X(ignoredBundles, Strings, "com.apple.Terminal", "com.googlecode.iterm2", "com.microsoft.VSCode",        \
      "com.sublimetext.4")                                                                                   \
    X(appStrategies, Dictionary)                                                                             \
    X(showHUD, bool, true)                                                                                   \
    X(indicatorPlacement, std::string, "auto")                                                               \
    X(hudPosition, std::string, "aboveInput")                                                                \
    X(hudSize, std::string, "medium")                                                                        \
    X(hudStyle, std::string, "full")                                                                         \
    X(showHintBar, bool, true)                                                                               \
    X(scrollPulse, bool, true)                                                                               \
    X(hudShowKeys, bool, true)                                                                               \
    X(focusHighlight, bool, false)                                                                           \
    X(clickShortcut, std::string, "cmd+shift+space")                                                         \
    X(hintAlphabet, std::string, "sadfjklewcmpgh")                                                           \
    X(clickAuto, bool, true)                                                                                 \
    X(clickChain, bool, false)                                                                               \
    X(clickSearch, bool, false)                                                                              \
    X(clickMenuBar, bool, true)                                                                              \
    X(clickDock, bool, false)                                                                                \
    X(clickExhaustive, bool, false)                                                                          \
    X(clickIgnored, Strings)                                                                                 \
    X(clickSounds, bool, false)                                                                              \
    X(labelTheme, std::string, "original")                                                                   \
    X(labelFontSize, long long, 11)                                                                          \
    X(labelTextColor, std::string, "#000000")                                                                \
    X(labelBackgroundColor, std::string, "#FFDB33")                                                          \
    X(labelBorderColor, std::string, "#000000")                                                              \
    X(labelOpacity, double, 0.97)                                                                            \
    X(labelRadius, long long, 4)                                                                             \
    X(scrollShortcut, std::string, "cmd+shift+j")                                                            \
    X(scrollKeys, std::string, "hjkl")                                                                       \
    X(scrollStep, long long, 80)                                                                             \
    X(scrollDash, long long, 4)                                                                              \
    X(scrollIdleSeconds, long long, 6)                                                                       \
    X(scrollNumbers, bool, true)                                                                             \
    X(scrollInvert, bool, false)                                                                             \
    X(safariEnabled, bool, true)                                                                             \
    X(safariBookmarks, bool, false)

// Settings with no shipped default: what the product remembers for itself, and the debug switches
// (absent, they read as off). Identifier, stored key, how it is read.
#define KESTROVA_UNREGISTERED_SETTINGS(X)                                                                    \
    X(escLearned, "escLearned", Value)                                                                       \
    X(resumeAfterRestart, "resumeAfterRestart", Dictionary)                                                  \
    X(feedbackEmail, "feedbackEmail", std::string)                                                           \
    X(migratedFromBrisvane, "migratedFromBrisvane", bool)                                                    \
    X(analyticsInstallID, "analytics.installID", std::string)                                                \
    X(analyticsFirstLaunchSent, "analytics.firstLaunchSent", bool)                                           \
    X(analyticsToday, "analytics.today", Dictionary)                                                         \
    X(analyticsActiveDays, "analytics.activeDays", Strings)                                                  \
    X(analyticsFirstUseDay, "analytics.firstUseDay", std::string)                                            \
    X(analyticsFirstUseFeatures, "analytics.firstUseFeatures", Strings)                                      \
    X(analyticsPermissionState, "analytics.permissionState", std::string)                                    \
    X(debugNonText, "debugNonText", bool)                                                                    \
    X(disableStabilize, "disableStabilize", bool)                                                            \
    X(disableTextMarkers, "disableTextMarkers", bool)                                                        \
    X(disableMarkerReads, "disableMarkerReads", bool)                                                        \
    X(disableMarkerWrites, "disableMarkerWrites", bool)                                                      \
    X(markersForAllContentEditable, "markersForAllContentEditable", bool)

// The stored key is the identifier itself: the `shiftWidth` row becomes `Setting<long long>
// shiftWidth{"shiftWidth"}`. Renaming a registered identifier therefore renames its key, and
// values already stored under the old one are no longer found. The trailing `...` swallows the
// default, which may be absent (`clickIgnored`), a single value, or several (`ignoredBundles` has
// four). `inline` makes each constant one object shared by all the sources that include the
// header.
#define KESTROVA_DECLARE_REGISTERED(name, Type, ...) inline constexpr Setting<Type> name{#name};
// The key is spelled out because one like "analytics.installID" contains a dot and cannot be an
// identifier. Here the identifier can be renamed without touching stored values, as long as the
// string stays the same.
#define KESTROVA_DECLARE_UNREGISTERED(name, key, Type) inline constexpr Setting<Type> name{key};
// Expanded inside this namespace so that `Strings`, `Dictionary` and `Value` in the rows resolve
// without a prefix; an expansion elsewhere that uses the type column needs those names in scope.
// An identifier that appears twice, in one list or across both, is a redefinition and does not
// compile. Two different identifiers given the same key string do compile, so keys in the second
// list must be kept distinct by hand.
KESTROVA_REGISTERED_SETTINGS(KESTROVA_DECLARE_REGISTERED)
KESTROVA_UNREGISTERED_SETTINGS(KESTROVA_DECLARE_UNREGISTERED)
#undef KESTROVA_DECLARE_REGISTERED
#undef KESTROVA_DECLARE_UNREGISTERED

} // namespace Settings

} // namespace Kestrova
