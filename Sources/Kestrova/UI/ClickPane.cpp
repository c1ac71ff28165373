#include "Kestrova/UI/ClickPane.hpp"

#include "Kestrova/Support/Unicode.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace Kestrova::UI {

namespace {

bool letterOrNumber(const std::string& cluster) {
    auto points = Unicode::codePoints(cluster);
    if (points.empty()) return false;
    auto first = static_cast<UChar32>(points.front());
    return u_hasBinaryProperty(first, UCHAR_ALPHABETIC) || u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Composed and decomposed forms of one character are one character.
std::string canonical(const std::string& cluster) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return cluster;
    auto normal = nfc->normalize(icu::UnicodeString::fromUTF8(cluster), status);
    if (U_FAILURE(status)) return cluster;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

} // namespace

std::vector<std::string> ClickPane::previewLabels(std::string_view alphabet) {
    std::vector<std::string> kept;
    for (auto& cluster : Unicode::characters(Unicode::uppercased(alphabet))) {
        if (!letterOrNumber(cluster)) continue;
        auto normal = canonical(cluster);
        if (std::find(kept.begin(), kept.end(), normal) == kept.end()) kept.push_back(normal);
    }
    if (kept.size() <= 1) return kept;
    std::vector<std::string> labels;
    for (size_t index = 1; index < kept.size() && labels.size() < 7; ++index)
        labels.push_back(kept.front() + kept[index]);
    return labels;
}

std::string ClickPane::themeTitle(std::string_view theme) {
    if (theme == "dark") return "Dark";
    if (theme == "light") return "Light";
    if (theme == "custom") return "Custom";
    return "Original";
}

} // namespace Kestrova::UI
