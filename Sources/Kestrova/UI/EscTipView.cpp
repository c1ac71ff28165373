/*
 * Draws a small tip capsule that sizes itself to its row of labels and key caps and fades as a
 * whole. setCaps() replaces the caps and settles the new size at once. setFade() stores a fade and
 * starts a repeating timer; its tick() samples the platform clock, sets the opacity effect and
 * drops the timer once the fade's time is over. The opacity starts at 0, so the tip stays unseen
 * until a fade raises it.
 */
#include "Kestrova/UI/EscTipView.hpp"

#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace Kestrova::UI {

namespace {

constexpr int kSpacing = 8, kCapSpacing = 4;
constexpr int kInnerHorizontal = 12, kInnerVertical = 8, kOuter = 6;
constexpr Platform::Duration kFrame = Platform::milliseconds(16);

QLabel* label(const char* text, const Font& font, double opacity, QWidget* parent) {
    auto* made = new QLabel(Look::text(text), parent); // the layout's parent owns it
    made->setFont(Look::font(font));
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, opacity));
    made->setPalette(palette);
    return made;
}

} // namespace

EscTipView::EscTipView(QWidget* parent) : QWidget(parent) {
    // Fades the capsule and everything on it as one.
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(kSpacing);
    // The sides come to 6 + 12 = 18 and the top and bottom to 6 + 8 = 14; paintEvent() insets the
    // capsule by the same kOuter, so the row keeps 12 and 8 from its edge.
    row->setContentsMargins(kOuter + kInnerHorizontal, kOuter + kInnerVertical, kOuter + kInnerHorizontal,
                            kOuter + kInnerVertical);
    row->setSizeConstraint(QLayout::SetFixedSize);
    tip_ = label("Tip", {12, FontWeight::Semibold}, 0.6, this);
    caps_ = new QWidget(this);
    auto* caps = new QHBoxLayout(caps_);
    caps->setSpacing(kCapSpacing);
    caps->setContentsMargins(0, 0, 0, 0);
    esc_ = label("= Esc", {13, FontWeight::Semibold}, 1, this);
    row->addWidget(tip_, 0, Qt::AlignVCenter);
    row->addWidget(caps_, 0, Qt::AlignVCenter);
    row->addWidget(esc_, 0, Qt::AlignVCenter);
}

EscTipView::~EscTipView() = default;

void EscTipView::setCaps(std::vector<std::string> caps) {
    auto* layout = caps_->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted; it returns null
    // once the layout is empty.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (auto& text : caps)
        layout->addWidget(
            new KeyCap(text, caps_, KeyCap::Scheme::dark)); // the tip is dark in either appearance
    capTexts_ = std::move(caps);
    // Lays the row out now, so that adjustSize() measures the new caps.
    this->layout()->activate();
    adjustSize();
}

void EscTipView::setFade(Fade fade) {
    fade_ = fade;
    tick();
    // A timer still running from an earlier fade reads the new fade_ at its next tick, so a second
    // one is not needed.
    if (ticker_) return;
    ticker_ = Platform::Timer::repeating(Platform::Queue::main(), kFrame, kFrame, [this] { tick(); });
}

void EscTipView::tick() {
    auto now = Platform::Clock::now();
    opacity_->setOpacity(fade_.value(now));
    update();
    // Checked after the opacity is set, so the fade's end value is applied before the timer stops.
    if (now < fade_.start + fade_.length || !ticker_) return;
    ticker_->cancel();
    ticker_.reset();
}

double EscTipView::opacity() const {
    return fade_.value(Platform::Clock::now());
}

std::vector<std::string> EscTipView::texts() const {
    std::vector<std::string> all{tip_->text().toStdString()};
    all.insert(all.end(), capTexts_.begin(), capTexts_.end());
    all.push_back(esc_->text().toStdString());
    return all;
}

void EscTipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF capsule = QRectF(rect()).adjusted(kOuter, kOuter, -kOuter, -kOuter);
    double radius = capsule.height() / 2;
    // The dark scheme's backgrounds: tinted glass, or the regular material as it looks in the dark.
    if (currentLook() == GlassLook::Glass) {
        paintGlass(painter, capsule, radius, GlassLook::Glass, QColor(28, 28, 30));
        return;
    }
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, QColor(40, 40, 42, 235));
    painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
    painter.drawPath(path);
}

} // namespace Kestrova::UI
