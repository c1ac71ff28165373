#include "Kestrova/UI/Look.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace Kestrova::UI::Look {

namespace {

constexpr const char* kSystemFamily = "Inter";
constexpr const char* kSymbolFamily = "Material Icons";

struct WeightEntry {
    FontWeight weight;
    QFont::Weight qt;
};
constexpr WeightEntry kWeights[] = {
    {FontWeight::Regular, QFont::Normal}, {FontWeight::Medium, QFont::Medium},
    {FontWeight::Semibold, QFont::DemiBold}, {FontWeight::Bold, QFont::Bold},
    {FontWeight::Heavy, QFont::ExtraBold},
};

struct SymbolEntry {
    std::string_view name;
    char16_t glyph;
};
constexpr SymbolEntry kSymbols[] = {
    {"cursorarrow.click.2", 0xe762},               // ads_click
    {"arrow.up.and.down.text.horizontal", 0xe8d5}, // swap_vert
    {"magnifyingglass", 0xe8b6},                   // search
    {"checkmark.circle.fill", 0xe86c},             // check_circle
    {"exclamationmark.circle.fill", 0xe000},       // error
    {"exclamationmark.triangle.fill", 0xe002},     // warning
    {"chevron.right", 0xe5cc},                     // chevron_right
    {"chevron.down", 0xe5cf},                      // expand_more
    {"info.circle", 0xe88e},                       // info
    {"plus", 0xe145},                              // add
    {"arrow.counterclockwise", 0xe042},            // replay
    {"square.grid.2x2", 0xe9b0},                   // grid_view
    {"gearshape", 0xe8b8},                         // settings
    {"character.cursor.ibeam", 0xe262},            // text_fields
    {"list.bullet.rectangle", 0xe896},             // list
    {"keyboard", 0xe312},                          // keyboard
};

// Sizes are given in window units; Qt's point sizes assume the screen's logical resolution.
double pointSize(double size) {
    double dpi = 96;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
    return size * 72.0 / dpi;
}

struct TextStyleEntry {
    TextStyle style;
    double size;
    FontWeight weight;
};
// The system's text styles at the default content size.
constexpr TextStyleEntry kTextStyles[] = {
    {TextStyle::title2, 17, FontWeight::Regular},  {TextStyle::title3, 15, FontWeight::Regular},
    {TextStyle::headline, 13, FontWeight::Bold},   {TextStyle::body, 13, FontWeight::Regular},
    {TextStyle::callout, 12, FontWeight::Regular}, {TextStyle::caption, 10, FontWeight::Regular},
    {TextStyle::footnote, 10, FontWeight::Regular},
};

} // namespace

Font textStyle(TextStyle style, std::optional<FontWeight> weight, FontDesign design) {
    for (auto entry : kTextStyles)
        if (entry.style == style) return {entry.size, weight.value_or(entry.weight), design};
    return {};
}

QFont font(TextStyle style, std::optional<FontWeight> weight, FontDesign design) {
    return font(textStyle(style, weight, design));
}

QFont font(const Font& spec) {
    QFont result = spec.design == FontDesign::Monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                         : QFont(kSystemFamily);
    result.setPointSizeF(pointSize(spec.size));
    for (auto entry : kWeights)
        if (entry.weight == spec.weight) result.setWeight(entry.qt);
    result.setKerning(true);
    return result;
}

QColor color(const Color& value, double opacity) {
    return QColor::fromRgbF(static_cast<float>(value.red), static_cast<float>(value.green),
                            static_cast<float>(value.blue), static_cast<float>(value.alpha * opacity));
}

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<QString> Symbols::glyph(std::string_view name) {
    for (auto entry : kSymbols)
        if (entry.name == name) return QString(QChar(entry.glyph));
    return std::nullopt;
}

QFont Symbols::font(double size) {
    QFont result(kSymbolFamily);
    result.setPointSizeF(pointSize(size));
    return result;
}

} // namespace Kestrova::UI::Look
