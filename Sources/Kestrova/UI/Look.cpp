/*
 * Turns abstract styles, colours and symbol names into Qt fonts, colours, glyphs and painter paths
 * for the widgets to draw with. Fonts and glyphs come from constant tables searched from the top,
 * and sizes pass through one conversion to points. Colours depend on a per-thread appearance that
 * PaintingIn sets from a widget and its parents; ink and system read it through dark, so a colour
 * holds only for the paint it was asked in. The shape functions share one path builder, which
 * strokeInside calls with an inset rectangle, while paintShadow accepts any path.
 */
#include "Kestrova/UI/Look.hpp"

#include "Kestrova/Support/SystemColors.hpp"
#include "Platform/Appearance.hpp"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kestrova::UI::Look {

namespace {

constexpr const char* kSystemFamily = "Inter";
constexpr const char* kSymbolFamily = "Material Icons";
constexpr const char* kMonospaceFamily = "DejaVu Sans Mono";

struct WeightEntry {
    FontWeight weight;
    QFont::Weight qt;
};
// A weight missing from this table leaves the QFont at its default weight, so a new FontWeight
// value needs a row here too.
constexpr WeightEntry kWeights[] = {
    {FontWeight::Regular, QFont::Normal}, {FontWeight::Medium, QFont::Medium},
    {FontWeight::Semibold, QFont::DemiBold}, {FontWeight::Bold, QFont::Bold},
    {FontWeight::Heavy, QFont::ExtraBold},
};

struct SymbolEntry {
    std::string_view name;
    char16_t glyph;
};
// Each glyph must fit in one UTF-16 unit, since glyph() builds its string from a single QChar.
// Different names may share a glyph, but a repeated name would only ever yield its first row.
constexpr SymbolEntry kSymbols[] = {
    {"cursorarrow.click.2", 0xe762},               // ads_click
    {"arrow.up.and.down.text.horizontal", 0xe8d5}, // swap_vert
    {"magnifyingglass", 0xe8b6},                   // search
    {"checkmark.circle.fill", 0xe86c},             // check_circle
    {"exclamationmark.circle.fill", 0xe000},       // error
    {"exclamationmark.triangle.fill", 0xe002},     // warning
    {"chevron.right", 0xe5cc},                     // chevron_right
    {"chevron.left", 0xe5cb},                      // chevron_left
    {"chevron.down", 0xe5cf},                      // expand_more
    {"chevron.right.2", 0xeac9},                   // keyboard_double_arrow_right
    {"info.circle", 0xe88e},                       // info
    {"info.circle.fill", 0xe88e},                  // info
    {"plus", 0xe145},                              // add
    {"arrow.counterclockwise", 0xe042},            // replay
    {"arrow.clockwise.circle.fill", 0xe5d5},       // refresh
    {"arrow.up", 0xe5d8},                          // arrow_upward
    {"arrow.down", 0xe5db},                        // arrow_downward
    {"arrow.left", 0xe5c4},                        // arrow_back
    {"arrow.right", 0xe5c8},                       // arrow_forward
    {"arrow.up.and.down", 0xea16},                 // height
    {"arrowshape.turn.up.left", 0xe15e},           // reply
    {"arrowshape.turn.up.right", 0xe154},          // forward
    {"square.grid.2x2", 0xe9b0},                   // grid_view
    {"square.grid.2x2.fill", 0xe9b0},              // grid_view
    {"gearshape", 0xe8b8},                         // settings
    {"gearshape.fill", 0xe8b8},                    // settings
    {"character.cursor.ibeam", 0xe262},            // text_fields
    {"list.bullet.rectangle", 0xe896},             // list
    {"list.bullet.rectangle.fill", 0xe0ee},        // list_alt
    {"list.bullet", 0xe241},                       // format_list_bulleted
    {"keyboard", 0xe312},                          // keyboard
    {"keyboard.fill", 0xe312},                     // keyboard
    {"safari.fill", 0xe87a},                       // explore
    {"paintpalette.fill", 0xe40a},                 // palette
    {"ladybug.fill", 0xe868},                      // bug_report
    {"xmark", 0xe5cd},                             // close
    {"xmark.circle.fill", 0xe5c9},                 // cancel
    {"checkmark.seal.fill", 0xef76},               // verified
    {"lock.shield.fill", 0xef3d},                  // admin_panel_settings
    {"apple.logo", 0xea80},                        // apple
    {"applelogo", 0xea80},                         // apple
    {"archivebox", 0xe1a1},                        // inventory_2
    {"folder", 0xe2c7},                            // folder
    {"trash", 0xe872},                             // delete
    {"tray", 0xe156},                              // inbox
    {"square.and.arrow.up", 0xe6b8},               // ios_share
    {"square.and.pencil", 0xe3c9},                 // edit
    {"hand.draw", 0xe155},                         // gesture
    {"hare", 0xe799},                              // cruelty_free
    {"tortoise", 0xe536},                          // directions_walk
    {"sun.max", 0xe518},                           // light_mode
    {"sparkle", 0xe3e4},                           // flare
    {"sparkles", 0xe65f},                          // auto_awesome
    {"wifi", 0xe63e},                              // wifi
    {"battery.75percent", 0xebd4},                 // battery_5_bar
    {"circle", 0xe836},                            // radio_button_unchecked
    {"laptopcomputer", 0xe320},                    // laptop_mac
    {"display", 0xe30c},                           // desktop_windows
    {"dock.rectangle", 0xe06c},                    // call_to_action
    {"menubar.rectangle", 0xe069},                 // web_asset
    {"rectangle.topthird.inset.filled", 0xe051},   // web
};

// Sizes are given in window units; Qt's point sizes assume the screen's logical resolution.
double pointSize(double size) {
    // 96 stands in while there is no primary screen. At 96 dots per inch a size of 13 becomes 9.75
    // points; at 72 it stays 13.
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
    {TextStyle::title2, 17, FontWeight::Regular},   {TextStyle::title3, 15, FontWeight::Regular},
    {TextStyle::headline, 13, FontWeight::Bold},    {TextStyle::body, 13, FontWeight::Regular},
    {TextStyle::callout, 12, FontWeight::Regular},  {TextStyle::subheadline, 11, FontWeight::Regular},
    {TextStyle::footnote, 10, FontWeight::Regular}, {TextStyle::caption, 10, FontWeight::Regular},
    {TextStyle::caption2, 10, FontWeight::Regular},
};

} // namespace

// A given weight wins over the table's: headline alone yields 13 Bold, headline with Medium yields
// 13 Medium.
Font textStyle(TextStyle style, std::optional<FontWeight> weight, FontDesign design) {
    for (auto entry : kTextStyles)
        if (entry.style == style) return {entry.size, weight.value_or(entry.weight), design};
    // Every TextStyle has a row, so this default Font answers only for a value outside the
    // enumeration.
    return {};
}

QFont font(TextStyle style, std::optional<FontWeight> weight, FontDesign design) {
    return font(textStyle(style, weight, design));
}

// Only Monospaced changes the family; any other design, Rounded included, is set in the system
// family.
QFont font(const Font& spec) {
    QFont result(spec.design == FontDesign::Monospaced ? kMonospaceFamily : kSystemFamily);
    // The hint steers Qt to another fixed-width face when the named family is not installed.
    if (spec.design == FontDesign::Monospaced) result.setStyleHint(QFont::Monospace);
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
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool isKeySymbol(char32_t character) {
    static constexpr char32_t kKeySymbols[] = {U'⌘', U'⌥', U'⌃', U'⇧', U'⇪', U'⏎',
                                               U'↩', U'⇥', U'⎋', U'⌫', U'✦'};
    return std::find(std::begin(kKeySymbols), std::end(kKeySymbols), character) != std::end(kKeySymbols);
}

// Characters gather in a run until their kind changes, then the run is written as one span. "⌘⇧A
// b" gives two: "⌘⇧" in the system family, then "A b" in the fixed one. The first symbol flushes
// an empty run, which writes nothing, and empty text returns an empty string.
QString fixedWithKeySymbols(std::string_view text, const QFont& fixed) {
    auto spanFor = [&](bool symbols) {
        // No size is written, so both kinds of span inherit that of the label showing them; the
        // weight is repeated because the family alone would not carry it.
        return QString("<span style=\"font-family:'%1'; font-weight:%2\">")
            .arg(symbols ? kSystemFamily : fixed.family())
            .arg(fixed.weight());
    };
    QString html;
    QString run;
    bool symbols = false;
    auto flush = [&] {
        if (run.isEmpty()) return;
        // Escaping comes first, or the ampersand of each inserted &nbsp; would itself be escaped
        // and show as text. The non-breaking spaces keep repeated spaces from collapsing into one.
        html += spanFor(symbols) + run.toHtmlEscaped().replace(" ", "&nbsp;") + "</span>";
        run.clear();
    };
    // Going by whole code points keeps a character outside the basic plane from being split into
    // two surrogates.
    for (char32_t character : Look::text(text).toUcs4()) {
        bool symbol = isKeySymbol(character);
        if (symbol != symbols) {
            flush();
            symbols = symbol;
        }
        run += QString::fromUcs4(&character, 1);
    }
    // The loop flushes only on a change of kind, so the last run is still waiting here.
    flush();
    return html;
}

std::optional<QString> Symbols::glyph(std::string_view name) {
    for (auto entry : kSymbols)
        if (entry.name == name) return QString(QChar(entry.glyph));
    return std::nullopt;
}

// The views point at string literals and stay valid after the list is gone.
std::vector<std::string_view> Symbols::names() {
    std::vector<std::string_view> list;
    for (auto entry : kSymbols)
        list.push_back(entry.name);
    return list;
}

QFont Symbols::font(double size, std::optional<FontWeight> weight) {
    QFont result(kSymbolFamily);
    result.setPointSizeF(pointSize(size));
    // The icon font has one weight; a heavier symbol is drawn emboldened.
    if (weight && *weight >= FontWeight::Semibold) result.setBold(true);
    return result;
}

namespace {

// Two separate property names let a top-level widget hold both its own appearance and its
// window's, with its own found first.
constexpr const char* kViewAppearance = "ksAppearance";
constexpr const char* kWindowAppearance = "ksWindowAppearance";
// The appearance of the widget painting now on this thread, if one is.
thread_local std::optional<bool> tPainting;

// Setting an invalid QVariant removes a dynamic property, so an absent value makes the lookup in
// dark(view) pass this widget by, whereas false stops it with a light answer.
void mark(QWidget& widget, const char* name, std::optional<bool> dark) {
    widget.setProperty(name, dark ? QVariant(*dark) : QVariant());
    widget.update();
}

} // namespace

bool dark() {
    return tPainting.value_or(Platform::Appearance::isDark());
}

void setAppearance(QWidget& view, std::optional<bool> dark) {
    mark(view, kViewAppearance, dark);
}

void setWindowAppearance(QWidget& top, std::optional<bool> dark) {
    mark(top, kWindowAppearance, dark);
}

// The walk starts at the view itself and parentWidget() crosses window borders, so a dialog whose
// parent sits in a dark view is dark even if its own window asked for light.
bool dark(const QWidget& view) {
    for (auto* widget = &view; widget; widget = widget->parentWidget())
        if (auto asked = widget->property(kViewAppearance); asked.isValid()) return asked.toBool();
    if (auto asked = view.window()->property(kWindowAppearance); asked.isValid()) return asked.toBool();
    return Platform::Appearance::isDark();
}

// The previous value is saved before being replaced, so a paint nested in another hands the outer
// widget's appearance back when it ends. Instances on one thread must therefore end in the reverse
// order of their creation.
PaintingIn::PaintingIn(const QWidget& view) : outer_(tPainting) {
    tPainting = dark(view);
}

PaintingIn::~PaintingIn() {
    tPainting = outer_;
}

QColor system(const Color& light, double opacity) {
    return color(dark() ? SystemColors::dark(light) : light, opacity);
}

QColor ink(Ink which, double opacity) {
    bool night = dark();
    switch (which) {
    case Ink::primary:
        return color(night ? SystemColors::Dark::label : SystemColors::label, opacity);
    case Ink::secondary:
        return color(night ? SystemColors::Dark::secondaryLabel : SystemColors::secondaryLabel, opacity);
    case Ink::tertiary:
        return color(night ? SystemColors::Dark::tertiaryLabel : SystemColors::tertiaryLabel, opacity);
    case Ink::window:
        return color(night ? SystemColors::Dark::windowBackground : SystemColors::windowBackground, opacity);
    case Ink::groupedRow:
        return color(night ? SystemColors::Dark::groupedRow : SystemColors::groupedRow, opacity);
    // The accent is the platform's in light and dark alike; it brings no alpha, so 1 is supplied
    // and opacity alone decides.
    case Ink::accent: {
        auto accent = Platform::Appearance::accent();
        return color({accent.red, accent.green, accent.blue, 1}, opacity);
    }
    }
    return {};
}

// The gradient is fixed to the coordinates of rect, so the shape filled with it should lie there.
// 118 raises the colour's HSV value by 18 percent: 200 becomes 236.
QLinearGradient standardGradient(const QColor& tint, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, tint.lighter(118));
    gradient.setColorAt(1, tint);
    return gradient;
}

namespace {

// How far along each edge a continuous corner of radius r reaches, and where its handles lie
// (as fractions of that reach, from the corner's start): the curve leaves the edge flatter than a
// circle and meets the diagonal a little further in.
constexpr double kCornerReach = 1.528, kCornerHandle = 0.797;

} // namespace

QPainterPath continuousRect(const QRectF& rect, double radius) {
    QPainterPath path;
    auto r = rect.normalized();
    double half = std::min(r.width(), r.height()) / 2;
    // The finite check must precede the clamp, which would pass NaN through. Infinity also becomes
    // 0 and so gives square corners, not a capsule; an empty rectangle has half 0 and takes the
    // plain path as well.
    radius = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, half);
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    // The small tolerance lets a radius meant as exactly half, but rounded slightly below it,
    // still become a capsule.
    if (radius >= half - 1e-9) {
        path.addRoundedRect(r, half, half);
        return path;
    }
    // The reach may not pass the middle of an edge: tight shapes bend over what room there is.
    double reachX = std::min(kCornerReach * radius, r.width() / 2);
    // The two axes are limited separately. For a 100 by 20 rectangle with radius 8 the full reach
    // is 12.224: reachX keeps it, while reachY is cut to 10, the middle of the short edge.
    double reachY = std::min(kCornerReach * radius, r.height() / 2);
    double handleX = kCornerHandle * reachX, handleY = kCornerHandle * reachY;
    double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    path.moveTo(left + reachX, top);
    path.lineTo(right - reachX, top);
    // Each handle lies on the edge its end of the curve touches, so the curve joins the straight
    // lines without a kink. The outline runs clockwise from the top edge, and the other three
    // corners mirror this one.
    path.cubicTo(right - reachX + handleX, top, right, top + reachY - handleY, right, top + reachY);
    path.lineTo(right, bottom - reachY);
    path.cubicTo(right, bottom - reachY + handleY, right - reachX + handleX, bottom, right - reachX, bottom);
    path.lineTo(left + reachX, bottom);
    path.cubicTo(left + reachX - handleX, bottom, left, bottom - reachY + handleY, left, bottom - reachY);
    path.lineTo(left, top + reachY);
    path.cubicTo(left, top + reachY - handleY, left + reachX - handleX, top, left + reachX, top);
    path.closeSubpath();
    return path;
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
    double inset = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        continuousRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset)));
    painter.restore();
}

// The shadow also fills the area under the path, so it has to be painted before the shape that
// casts it. A radius of zero or less paints nothing, whatever the offset.
void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& color, double radius,
                 double offset) {
    constexpr int rings = 10;
    if (radius <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    auto shifted = path.translated(0, offset);
    double opacity = color.alphaF();
    // The fills overlap, so opacity builds up from the outermost ring towards the path. With
    // radius 5 the rings reach from 5 down to 0.5, and their own alphas rise from 0.022 to 0.22 of
    // the colour's.
    for (int ring = rings; ring >= 1; --ring) {
        double grow = radius * ring / rings;
        QPainterPathStroker stroker;
        // The stroke lies half inside the path, so it takes twice the growth to reach that far
        // outside.
        stroker.setWidth(2 * grow);
        stroker.setJoinStyle(Qt::RoundJoin);
        auto tint = color;
        tint.setAlphaF(static_cast<float>(opacity * (1.0 - double(ring - 1) / rings) / rings * 2.2));
        // Uniting the stroke with the path fills the middle, which a narrow ring would leave open.
        painter.fillPath(stroker.createStroke(shifted).united(shifted), tint);
    }
    painter.restore();
}

} // namespace Kestrova::UI::Look
