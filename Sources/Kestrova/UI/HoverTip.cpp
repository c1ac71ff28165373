#include "Kestrova/UI/HoverTip.hpp"

#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <string_view>
#include <vector>

namespace Kestrova::UI {

namespace {

constexpr double kArrowWidth = 18, kArrowHeight = 8, kPopoverRadius = 14;
constexpr int kTipInset = 14, kTipWidth = 300;

// The popover's glass: a rectangle with 14-point corners, its arrow in the middle of the bottom
// edge pointing at the symbol. The window behind it is see-through, so only the shape shows.
class Popover final : public QWidget {
  public:
    explicit Popover(QWidget* content) : look_(currentLook()) {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = boxLayout<QVBoxLayout>(
            this, {kTipInset, kTipInset, kTipInset, kTipInset + static_cast<int>(kArrowHeight)}, 0);
        content->setParent(this);
        content->setFixedWidth(kTipWidth);
        layout->addWidget(content, 0, Qt::AlignLeft);
        setFixedWidth(kTipWidth + 2 * kTipInset);
    }
    QPainterPath shape() const {
        QRectF body(0.5, 0.5, width() - 1, height() - kArrowHeight - 1);
        QPainterPath path = Look::continuousRect(body, kPopoverRadius);
        QPainterPath arrow;
        double middle = width() / 2.0;
        arrow.moveTo(middle - kArrowWidth / 2, body.bottom() - 1);
        arrow.lineTo(middle, body.bottom() + kArrowHeight);
        arrow.lineTo(middle + kArrowWidth / 2, body.bottom() - 1);
        arrow.closeSubpath();
        return path.united(arrow);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        auto path = shape();
        // A solid ground under the glass, as the popover's own material is opaque enough to read on.
        painter.fillPath(path, Look::dark() ? QColor(50, 50, 52) : QColor(246, 246, 248));
        if (look_ == GlassLook::Glass) {
            painter.setClipPath(path);
            paintGlass(painter, path.boundingRect(), kPopoverRadius, look_);
            painter.setClipping(false);
        }
        painter.setPen(QPen(Look::dark() ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40), 0.8));
        painter.drawPath(path);
    }

  private:
    GlassLook look_;
};

} // namespace

HoverTip::HoverTip(QWidget* content, QWidget* parent)
    : QWidget(parent), popover_(std::make_unique<Popover>(content)) {
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

HoverTip::~HoverTip() {
    if (pending_) pending_->cancel();
}

void HoverTip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering(true);
}

void HoverTip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering(false);
}

void HoverTip::hovering(bool inside) {
    if (pending_) pending_->cancel();
    QPointer<HoverTip> self(this);
    pending_ = Platform::Queue::main()->asyncAfter(inside ? kOpenDelay : kCloseDelay, [self, inside] {
        if (self) self->setShown(inside);
    });
}

void HoverTip::setShown(bool shown) {
    shown_ = shown;
    if (!shown) {
        popover_->hide();
        return;
    }
    popover_->adjustSize();
    // The arrow is at the popover's bottom edge, so it opens above the symbol, its tip at the top.
    QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    popover_->move(anchor.x() - popover_->width() / 2, anchor.y() - popover_->height());
    popover_->show();
}

void HoverTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Look::color(SystemColors::secondaryLabel));
    painter.setFont(Look::Symbols::font(14));
    painter.drawText(rect(), Qt::AlignCenter, Look::Symbols::glyph("info.circle").value_or(QString()));
}

namespace {

QWidget* capsRow(const std::vector<std::string_view>& caps, std::string_view label, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = boxLayout<QHBoxLayout>(row, {0, 0, 0, 0}, 4);
    bool first = true;
    for (auto cap : caps) {
        if (!first) layout->addWidget(secondaryLabel("+", row));
        first = false;
        auto* keyCap = new KeyCap(std::string(cap), row);
        // The caps keep their size: a row never squeezes a cap below its text.
        keyCap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(keyCap);
    }
    layout->addSpacing(8);
    auto* text = secondaryLabel(label, row);
    text->setFont(Look::font(TextStyle::callout));
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The tip is 300 points wide: a label that does not fit beside its caps takes two lines.
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

ShiftTip::ShiftTip(bool includeShift, QWidget* parent) : QWidget(parent) {
    auto* column = boxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 10);
    auto* title = new QLabel("One key, two shortcuts", this);
    title->setFont(Look::font(TextStyle::headline));
    column->addWidget(title);
    auto* about =
        secondaryLabel("Keep this off and Hyper stays ⌃⌥⌘. Hold ⇧ yourself to get a second, different "
                       "shortcut on the same key.",
                       this);
    about->setWordWrap(true);
    column->addWidget(about);
    auto* rows = new QWidget(this);
    auto* rowsLayout = boxLayout<QVBoxLayout>(rows, {0, 0, 0, 0}, 6);
    // Caps Lock whatever key is the Hyper key: the tip shows the idea, not the setting.
    rowsLayout->addWidget(capsRow({"Caps Lock", "Space"}, "Hyper + Space", rows));
    rowsLayout->addWidget(capsRow({"Caps Lock", "⇧", "Space"}, "Hyper + Shift + Space", rows));
    column->addWidget(rows);
    if (!includeShift) return;
    auto* warning =
        new QLabel("Include Shift is on, so Hyper already presses ⇧ and both give the same shortcut.", this);
    warning->setFont(Look::font(TextStyle::callout));
    warning->setWordWrap(true);
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, Look::color(SystemColors::orange));
    warning->setPalette(palette);
    column->addWidget(warning);
    warning_ = warning;
}

} // namespace Kestrova::UI
