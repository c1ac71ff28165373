#include "Kestrova/Support/Prefs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Kestrova/Support/Log.hpp"
#include "Platform/Report.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>

namespace Kestrova {

using nlohmann::ordered_json;

const ordered_json& Prefs::registeredDefaults() {
    static const ordered_json table = [] {
        ordered_json t = ordered_json::object();
        t["showMenuBarIcon"] = true;
        t["hyperKey"] = "none";
        t["hyperIncludeShift"] = false;
        t["hyperReplaceDisplay"] = true;
        t["hyperEscKey"] = "space";
        t["hyperEscEnabled"] = true;
        t["hyperEscTipDone"] = false;
        t["hyperEscTipShown"] = 0;
        t["onboardingDone"] = false;
        t["analyticsEnabled"] = true;
        t["debugMenuEnabled"] = false;
        t["devBuilds"] = false;
        t["vimEnabled"] = true;
        t["nonTextVim"] = true;
        t["normalInputSource"] = "";
        t["enterWithEsc"] = true;
        t["enterShortcutEnabled"] = false;
        t["enterShortcut"] = "ctrl+[";
        t["doubleEscape"] = true;
        t["escapeModifier"] = "cmd";
        t["blockCursor"] = true;
        t["unnamedClipboard"] = true;
        t["shiftWidth"] = 4;
        t["useTabs"] = false;
        t["ignoredBundles"] = {"com.apple.Terminal", "com.googlecode.iterm2", "com.microsoft.VSCode",
                               "com.sublimetext.4"};
        t["appStrategies"] = ordered_json::object();
        t["showHUD"] = true;
        t["indicatorPlacement"] = "auto";
        t["hudPosition"] = "aboveInput";
        t["hudSize"] = "medium";
        t["hudStyle"] = "full";
        t["showHintBar"] = true;
        t["scrollPulse"] = true;
        t["hudShowKeys"] = true;
        t["focusHighlight"] = false;
        t["clickShortcut"] = "cmd+shift+space";
        t["hintAlphabet"] = "sadfjklewcmpgh";
        t["clickAuto"] = true;
        t["clickChain"] = false;
        t["clickSearch"] = false;
        t["clickMenuBar"] = true;
        t["clickDock"] = false;
        t["clickExhaustive"] = false;
        t["clickIgnored"] = ordered_json::array();
        t["clickSounds"] = false;
        t["labelTheme"] = "original";
        t["labelFontSize"] = 11;
        t["labelTextColor"] = "#000000";
        t["labelBackgroundColor"] = "#FFDB33";
        t["labelBorderColor"] = "#000000";
        t["labelOpacity"] = 0.97;
        t["labelRadius"] = 4;
        t["scrollShortcut"] = "cmd+shift+j";
        t["scrollKeys"] = "hjkl";
        t["scrollStep"] = 80;
        t["scrollDash"] = 4;
        t["scrollIdleSeconds"] = 6;
        t["scrollNumbers"] = true;
        t["scrollInvert"] = false;
        t["safariEnabled"] = true;
        t["safariBookmarks"] = false;
        return t;
    }();
    return table;
}

Prefs& Prefs::shared() {
    static Prefs instance;
    return instance;
}

Prefs::Prefs() : d(Platform::Defaults::standard()) {
    // What the platform finds wrong with the settings underneath belongs in the product's log.
    Platform::setReporter(&Log::write);
    d.registerDefaults(nlohmann::json::parse(registeredDefaults().dump()));
}

std::vector<std::string> Prefs::hintAlphabet() const {
    auto raw = d.string("hintAlphabet").value_or("");
    auto text = icu::UnicodeString::fromUTF8(raw);
    text.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::vector<std::string> kept;
    if (U_FAILURE(status)) return kept;
    std::vector<icu::UnicodeString> seen;
    clusters->setText(text);
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        icu::UnicodeString cluster(text, start, end - start);
        UChar32 first = cluster.char32At(0);
        bool letterOrNumber = u_hasBinaryProperty(first, UCHAR_ALPHABETIC) ||
                              u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (!letterOrNumber) continue;
        UErrorCode normalStatus = U_ZERO_ERROR;
        auto canonical = nfc->normalize(cluster, normalStatus);
        bool repeat = false;
        for (auto& earlier : seen)
            repeat = repeat || earlier == canonical;
        if (repeat) continue;
        seen.push_back(canonical);
        std::string utf8;
        cluster.toUTF8String(utf8);
        kept.push_back(std::move(utf8));
    }
    return kept;
}

std::string Prefs::strategy(std::optional<std::string_view> bundle) const {
    if (!bundle) return "auto";
    auto strategies = d.dictionary("appStrategies");
    if (!strategies) return "auto";
    for (auto& [key, value] : strategies->items())
        if (!value.is_string()) return "auto";
    auto found = strategies->find(std::string(*bundle));
    if (found == strategies->end()) return "auto";
    return found->get<std::string>();
}

Color Prefs::systemYellow() {
    return {1.0, 0.8, 0.0, 1.0, Color::Space::SystemYellow};
}

Color Prefs::color(std::string_view hex) {
    while (!hex.empty() && hex.front() == '#')
        hex.remove_prefix(1);
    while (!hex.empty() && hex.back() == '#')
        hex.remove_suffix(1);
    for (unsigned char c : hex)
        if (c >= 0x80) return systemYellow(); // never a hex digit, however it is counted
    std::string digits(hex);
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return systemYellow();
    std::string_view parse = digits;
    if (parse.front() == '+') parse.remove_prefix(1);
    if (parse.empty() || parse.front() == '+' || parse.front() == '-') return systemYellow();
    uint32_t value = 0;
    auto [end, error] = std::from_chars(parse.data(), parse.data() + parse.size(), value, 16);
    if (error != std::errc() || end != parse.data() + parse.size()) return systemYellow();
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0,
            Color::Space::CalibratedRGB};
}

} // namespace Kestrova

namespace Kestrova {

std::string hexString(const Color& color) {
    auto device = color.space == Color::Space::Pattern ? Color{} : color;
    auto byte = [](double component) { return static_cast<int>(std::clamp(std::lround(component * 255), 0L, 255L)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(device.red), byte(device.green), byte(device.blue));
    return text;
}

} // namespace Kestrova
