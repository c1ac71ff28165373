/*
 * Draws hint badges, element outlines, area outlines and area numbers from one list of marks.
 * Setting the list only stores it and asks for a repaint; the paint pass does the rest, converting
 * each frame to the view's coordinates and choosing the drawing by the mark's type. Both kinds of
 * badge go through the same two helpers, one measuring the box and one painting it, so their
 * paddings have to agree.
 */
#include "Kestrova/UI/OverlayView.hpp"

#include "Kestrova/Support/AX.hpp"
#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Kestrova::UI {

namespace {

// The first is the typed prefix's own alpha; the second scales the fill and border of an inactive
// area's badge.
constexpr double kDimmed = 0.45, kInactiveBadge = 0.7;
// The alpha is shared out among the glow's seven strokes; the radius is the width added to the
// outermost one.
constexpr double kGlowAlpha = 0.4, kGlowRadius = 14;

// The label look as the settings say at this moment.
struct LabelLook {
    QFont font;
    QColor text, background, border;
    double borderAlpha, radius, opacity;

    static LabelLook now() {
        auto& prefs = Prefs::shared();
        auto style = LabelStyle::resolve(prefs[Settings::labelTheme].value_or(""), prefs);
        return {Look::font({static_cast<double>(prefs[Settings::labelFontSize]), FontWeight::Bold,
                            FontDesign::Monospaced}),
                Look::color(Prefs::color(style.text)),
                Look::color(Prefs::color(style.background)),
                Look::color(Prefs::color(style.border)),
                style.borderAlpha,
                static_cast<double>(style.radius),
                style.opacity};
    }
};

QColor withAlpha(QColor color, double alpha) {
    // Replaces the alpha the colour came with and doesn't multiply it; the argument is a copy, so
    // the look's own colour stays as it was.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The badge's capsule: fill and border at the given alpha factor, then the text in two runs (the
// typed prefix dimmed).
void paintBadge(QPainter& painter, const LabelLook& look, QRectF box, const QString& text, qsizetype dimmed,
                double factor) {
    QPainterPath path;
    path.addRoundedRect(box, look.radius, look.radius);
    // With a look opacity of 0.9, a factor of 0.7 fills at 0.63. The factor never reaches the
    // text, which stays readable on a faded capsule.
    painter.fillPath(path, withAlpha(look.background, factor * look.opacity));
    painter.setPen(QPen(withAlpha(look.border, factor * look.borderAlpha), 0.8));
    // drawPath also fills with the painter's current brush, so callers must leave that unset, as
    // paintEvent does.
    painter.drawPath(path);
    painter.setFont(look.font);
    QFontMetricsF metrics(look.font);
    // Text is placed by its baseline, hence the ascent. The 4 and 1 are half of the 8 and 2 that
    // badgeSize adds.
    QPointF origin(box.left() + 4, box.top() + 1 + metrics.ascent());
    auto prefix = text.left(dimmed);
    painter.setPen(withAlpha(look.text, kDimmed));
    painter.drawText(origin, prefix);
    painter.setPen(look.text);
    // Starts where the prefix ends. With nothing typed the prefix is empty and the whole text is
    // drawn here at full strength.
    painter.drawText(origin + QPointF(metrics.horizontalAdvance(prefix), 0), text.mid(dimmed));
}

QSizeF badgeSize(const LabelLook& look, const QString& text) {
    QFontMetricsF metrics(look.font);
    return {metrics.horizontalAdvance(text) + 8, metrics.height() + 2};
}

} // namespace

OverlayView::OverlayView(Rect screenFrame, QWidget* parent) : QWidget(parent), screenFrame_(screenFrame) {}

void OverlayView::setItems(std::vector<OverlayItem> items) {
    items_ = std::move(items);
    update();
}

QRectF OverlayView::local(const Rect& frame) const {
    auto cocoa = AX::toCocoa(frame);
    // On a screen 900 high with its origin at 0, a box at y 800 and 20 high lands at 900 - 800 -
    // 20 = 80 from the top.
    double x = cocoa.origin.x - screenFrame_.origin.x, y = cocoa.origin.y - screenFrame_.origin.y;
    // From the screen's bottom-left origin to the view's top-left one.
    return {x, screenFrame_.size.height - y - cocoa.size.height, cocoa.size.width, cocoa.size.height};
}

void OverlayView::paintEvent(QPaintEvent*) {
    if (items_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds(0, 0, width(), height());
    for (auto& item : items_) {
        if (auto* badge = std::get_if<OverlayMarks::Badge>(&item)) {
            auto look = LabelLook::now();
            auto text = Look::text(badge->text).toUpper();
            auto size = badgeSize(look, text);
            auto element = local(badge->frame);
            // Sits over the element's top-left corner, 2 units out both ways; its size comes from
            // the text, not from the element.
            QRectF box(QPointF(element.left() - 2, element.top() - 2), size);
            if (!box.intersects(bounds)) continue;
            // The typed count is held to the text's length: 5 typed on a two-letter label dims
            // both letters.
            paintBadge(painter, look, box, text, std::clamp<qsizetype>(badge->typed, 0, text.size()), 1.0);
            continue;
        }
        if (auto* outline = std::get_if<OverlayMarks::Outline>(&item)) {
            painter.setPen(QPen(Look::color(SystemColors::blue, 0.9), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            // Half the pen's width on each side, so the 3-unit stroke stays inside the element's
            // frame.
            painter.drawRect(local(outline->frame).adjusted(1.5, 1.5, -1.5, -1.5));
            continue;
        }
        if (auto* area = std::get_if<OverlayMarks::AreaOutline>(&item)) {
            QPainterPath path;
            path.addRoundedRect(local(area->frame).adjusted(3, 3, -3, -3), 12, 12);
            // Keeps this mark's pen and brush from reaching the marks after it.
            painter.save();
            painter.setBrush(Qt::NoBrush);
            if (area->active && area->pulse) {
                // A soft glow: widening strokes of the tint, fainter outward.
                for (int ring = 7; ring >= 1; --ring) {
                    double spread = kGlowRadius * ring / 7.0;
                    painter.setPen(QPen(Look::color(area->tint, kGlowAlpha / 7.0), 2.5 + spread));
                    painter.drawPath(path);
                }
            }
            if (area->active)
                painter.setPen(QPen(Look::color(area->tint), 2.5));
            else
                painter.setPen(QPen(Look::color(SystemColors::white, 0.45), 1.5));
            // Comes after the glow so that the line itself stays crisp on top.
            painter.drawPath(path);
            painter.restore();
            continue;
        }
        if (auto* number = std::get_if<OverlayMarks::AreaBadge>(&item)) {
            auto look = LabelLook::now();
            auto text = QString::number(number->number);
            auto area = local(number->frame);
            QRectF box(QPointF(area.left() + 12, area.top() + 12), badgeSize(look, text));
            if (!box.intersects(bounds)) continue;
            // An area number has no typed part, so nothing is dimmed; only the capsule tells
            // active from inactive.
            paintBadge(painter, look, box, text, 0, number->active ? 1.0 : kInactiveBadge);
        }
    }
}

} // namespace Kestrova::UI
