/*
 * Supplies the pieces the demo pages share: the label look and size read from the settings, a
 * styled text label, and a badge that draws a chip growing and glowing. The badge keeps its chip
 * as a widget that is never shown and renders it inside its own paintEvent(). Scale and glow are
 * worked out from the clock and the moment the pulse began, so restart() needs only to reset that
 * moment.
 */
#include "Kestrova/UI/Onboarding/DemoParts.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Platform/Dispatch.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {
// Must not fall below the largest shadow radius in paintEvent(), also 12, or the glow is cut off
// at the badge's edge.
constexpr double kGlowRoom = 12; // the widest glow
} // namespace

LabelStyle demoLabelStyle() {
    auto& prefs = Prefs::shared();
    return LabelStyle::resolve(prefs[Settings::labelTheme].value_or(""), prefs);
}

double demoLabelFontSize() {
    return static_cast<double>(Prefs::shared()[Settings::labelFontSize]);
}

QLabel* copyLabel(const std::string& text, const QFont& font, double opacity, QWidget* parent) {
    auto* label = new QLabel(Look::text(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, OnboardingInk::white(opacity));
    label->setPalette(palette);
    return label;
}

PulsingBadge::PulsingBadge(bool on, Anchor anchor, std::unique_ptr<LabelChip> content, QWidget* parent)
    : QWidget(parent), on_(on), anchor_(anchor), content_(std::move(content)),
      ticker_([this] { update(); }, [this] { return up_; }, [this] { return isVisible(); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // No layout sizes the chip, so it gets its hint here; the measures below all start from this
    // size.
    content_->resize(content_->sizeHint());
    // Room for the chip at full growth plus the glow on both sides: a chip of 20 × 16 needs 51 ×
    // 45.6, so the badge is 51 × 46.
    auto size = QSizeF(content_->size()) * kScale + QSizeF(2 * kGlowRoom, 2 * kGlowRoom);
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void PulsingBadge::showEvent(QShowEvent*) {
    restart();
}

void PulsingBadge::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    restart();
}

void PulsingBadge::restart() {
    up_ = false;
    update();
    if (!on_) return;
    QPointer<PulsingBadge> self(this);
    // From the next turn, so the badge is first drawn at rest; a badge gone by then is let be.
    Platform::Queue::main()->async([self] {
        // Showing the badge and setOn() can each queue a start; the test of up_ keeps a second one
        // from resetting a running pulse.
        if (!self || !self->on_ || self->up_) return;
        self->up_ = true;
        self->upSince_ = Platform::Clock::now();
        self->ticker_.kick();
    });
}

double PulsingBadge::scale() const {
    if (!on_ || !up_) return 1;
    // Reaches 1.35 after 0.7 s and is back at 1 after 1.4 s.
    Repeating pulse(kPeriod, Curve::easeInOut, 1, kScale, Repeating::Reverses::Yes, upSince_);
    return pulse.value(Platform::Clock::now());
}

double PulsingBadge::glowOpacity() const {
    if (!on_) return 0;
    if (!up_) return 0.25;
    Repeating pulse(kPeriod, Curve::easeInOut, 0.25, 0.9, Repeating::Reverses::Yes, upSince_);
    return pulse.value(Platform::Clock::now());
}

QPointF PulsingBadge::anchorInside() const {
    QSizeF chip(content_->size());
    if (anchor_ == Anchor::centre) return {width() / 2.0, height() / 2.0};
    return {(width() - chip.width() * kScale) / 2, (height() - chip.height() * kScale) / 2};
}

void PulsingBadge::placeAnchor(QPointF at) {
    auto inside = anchorInside();
    // Widgets sit on whole coordinates, so the place is rounded to the nearest.
    move(static_cast<int>(std::lround(at.x() - inside.x())),
         static_cast<int>(std::lround(at.y() - inside.y())));
}

void PulsingBadge::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void PulsingBadge::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    QSizeF chip(content_->size());
    double scale = this->scale();
    auto anchor = anchorInside();
    // The chip's rectangle at its scale, the anchor kept in place.
    QPointF origin =
        anchor_ == Anchor::centre ? anchor - QPointF(chip.width(), chip.height()) * scale / 2 : anchor;
    QRectF shape(origin, chip * scale);
    if (double glow = glowOpacity(); glow > 0) {
        // Maps a glow of 0.25 to 0.9 onto a radius of 4 to 12: 0.575 gives 8.
        double radius = up_ ? 4 + (12 - 4) * (glow - 0.25) / (0.9 - 0.25) : 4;
        Look::paintShadow(painter, Look::continuousRect(shape, 4 * scale), Look::ink(Ink::accent, glow),
                          radius, 0);
    }
    painter.translate(origin);
    painter.scale(scale, scale);
    // Draws without the chip's window background, under the scale set above.
    content_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

} // namespace Kestrova::UI
