#include "Kestrova/UI/ModeBadge.hpp"

#include "Kestrova/UI/Look.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

constexpr double kRadiusFraction = 0.32;
constexpr double kBorderOpacity = 0.28, kBorderWidth = 0.7;
constexpr double kSymbolFraction = 0.5, kLetterFraction = 0.54;
// A symbol's ink against a letter's height: a little larger, as a symbol's outline is lighter.
constexpr double kSymbolInk = 1.1;
constexpr double kShadowOpacity = 0.5, kShadowRadius = 5, kShadowOffset = 1;

} // namespace

void paintModeBadge(QPainter& painter, const HUDKind& kind, QPointF origin, double size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF square(origin, QSizeF(size, size));
    double radius = kRadiusFraction * size;
    auto base = Look::color(kind.color);
    auto shadow = base;
    shadow.setAlphaF(static_cast<float>(kShadowOpacity));
    auto shape = Look::continuousRect(square, radius);
    Look::paintShadow(painter, shape, shadow, kShadowRadius, kShadowOffset);
    painter.fillPath(shape, Look::standardGradient(base, square));
    Look::strokeInside(painter, square, radius, QColor::fromRgbF(1, 1, 1, kBorderOpacity), kBorderWidth);

    painter.setPen(Qt::white);
    auto letterFont = Look::font({kLetterFraction * size, FontWeight::Heavy, FontDesign::Rounded});
    if (kind.symbol) {
        if (auto glyph = Look::Symbols::glyph(*kind.symbol)) {
            // The icons fill their em square unevenly (a pair of thin arrows is half the ink of a
            // cursor): each symbol is sized by its own ink to stand as tall as a badge letter.
            auto font = Look::Symbols::font(kSymbolFraction * size);
            font.setBold(true);
            // The outlines' own bounds: the icon font's metrics answer its whole em square.
            auto outline = [](const QFont& face, const QString& text) {
                QPainterPath path;
                path.addText(0, 0, face, text);
                return path.boundingRect();
            };
            QRectF ink = outline(font, *glyph);
            double letter = outline(letterFont, "N").height();
            double side = std::max(ink.width(), ink.height());
            if (side > 0 && letter > 0) {
                font.setPointSizeF(font.pointSizeF() * letter * kSymbolInk / side);
                ink = outline(font, *glyph);
            }
            painter.setFont(font);
            painter.drawText(square.center() - ink.center(), *glyph);
        }
    } else {
        painter.setFont(letterFont);
        painter.drawText(square, Qt::AlignCenter, Look::text(kind.letter));
    }
    painter.restore();
}

ModeBadge::ModeBadge(HUDKind kind, double size) : kind_(std::move(kind)), size_(size) {
    int side = static_cast<int>(std::ceil(size + 2 * kShadowRoom));
    resize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ModeBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintModeBadge(painter, kind_, {kShadowRoom, kShadowRoom}, size_);
}

} // namespace Kestrova::UI
