#include "Kestrova/UI/ModeBadge.hpp"

#include "Kestrova/UI/Look.hpp"

#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace Kestrova::UI {

namespace {

constexpr double kRadiusFraction = 0.32;
constexpr double kBorderOpacity = 0.28, kBorderWidth = 0.7;
constexpr double kSymbolFraction = 0.5, kLetterFraction = 0.54;
constexpr double kShadowOpacity = 0.5, kShadowRadius = 5, kShadowOffset = 1;

QPainterPath roundedSquare(QRectF rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A soft glow: rings of falling opacity out to the shadow's radius.
void paintShadow(QPainter& painter, QRectF square, double radius, const QColor& color) {
    constexpr int rings = 10;
    auto shifted = square.translated(0, kShadowOffset);
    for (int ring = rings; ring >= 1; --ring) {
        double grow = kShadowRadius * ring / rings;
        auto tint = color;
        tint.setAlphaF(static_cast<float>(kShadowOpacity * (1.0 - double(ring - 1) / rings) / rings * 2.2));
        painter.fillPath(roundedSquare(shifted.adjusted(-grow, -grow, grow, grow), radius + grow), tint);
    }
}

} // namespace

void paintModeBadge(QPainter& painter, const HUDKind& kind, QPointF origin, double size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF square(origin, QSizeF(size, size));
    double radius = kRadiusFraction * size;
    auto base = Look::color(kind.color);
    paintShadow(painter, square, radius, base);

    // The framework's gradient of one colour: a touch lighter at the top, the colour itself below.
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, base.lighter(118));
    gradient.setColorAt(1, base);
    painter.fillPath(roundedSquare(square, radius), gradient);

    double inset = kBorderWidth / 2;
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, kBorderOpacity), kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedSquare(square.adjusted(inset, inset, -inset, -inset), radius - inset));

    painter.setPen(Qt::white);
    if (kind.symbol) {
        if (auto glyph = Look::Symbols::glyph(*kind.symbol)) {
            auto font = Look::Symbols::font(kSymbolFraction * size);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(square, Qt::AlignCenter, *glyph);
        }
    } else {
        painter.setFont(Look::font({kLetterFraction * size, FontWeight::Heavy, FontDesign::Rounded}));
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
