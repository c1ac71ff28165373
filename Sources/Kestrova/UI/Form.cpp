/*
 * Lays out and paints the pieces of a grouped form. A FormSection stacks an optional title, a
 * rounded ground and a footer; its rows sit in a layout nested in the ground, so a top edge row
 * can go above them without their inset. Labelled rows pass through addRow, which gives a row
 * after the first a line that watches it. RevealBox reports a share of its part's height to the
 * layout around it, while the part itself keeps its full height.
 */
#include "Kestrova/UI/Form.hpp"

#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

constexpr int kRowInset = 10;
constexpr double kRadius = FormSection::kCornerRadius;

// The line above a row; it goes and comes with its row, so a hidden row leaves no line behind.
class Separator final : public QWidget {
  public:
    Separator(QWidget* row, QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        // Asks for the row's own hidden flag; isVisible would also be false while the window is
        // not yet on screen.
        setVisible(!row->isHidden());
        row->installEventFilter(this);
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 20)); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent) show();
        if (event->type() == QEvent::HideToParent) hide();
        return false;
    }
};

} // namespace

RoundedGround::RoundedGround(QColor fill, QColor border, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void RoundedGround::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border_.alpha() ? QPen(border_, 0.8) : QPen(Qt::NoPen));
    painter.setBrush(fill_);
    // A pen 0.8 wide reaches 0.4 to each side of its outline, so 0.5 keeps the border inside the
    // widget. With no border the fill runs to the edges.
    double inset = border_.alpha() ? 0.5 : 0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header, this);
        title->setFont(Look::font(TextStyle::headline));
        title->setContentsMargins(kRowInset, 0, 0, 0);
        outer->addWidget(title);
    }
    auto* ground = new RoundedGround(Look::ink(Ink::groupedRow), QColor(0, 0, 0, 22), kRadius, this);
    ground_ = new QVBoxLayout(ground);
    ground_->setContentsMargins(0, 0, 0, 0);
    ground_->setSpacing(0);
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(kRowInset, 6, kRowInset, 6);
    rows_->setSpacing(6);
    ground_->addLayout(rows_);
    outer->addWidget(ground);
    footer_ = new QLabel(this);
    footer_->setFont(Look::font(TextStyle::footnote));
    footer_->setContentsMargins(kRowInset, 0, 0, 0);
    // The footer takes no room until the caller shows it; giving it text is not enough.
    footer_->hide();
    outer->addWidget(footer_);
}

void FormSection::setTopEdgeRow(QWidget* row) {
    ground_->insertWidget(0, row);
}

QWidget* FormSection::addRow(QWidget* row) {
    QWidget* separator = nullptr;
    // Three rows added in turn find 0, 1 and 3 items here, which gives row, line, row, line, row.
    if (rows_->count() > 0) rows_->addWidget(separator = new Separator(row, rows_->parentWidget()));
    rows_->addWidget(row);
    return separator;
}

void FormSection::addLabelledRow(const QString& label, QWidget* field) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    text->setFont(Look::font(TextStyle::body));
    text->setMinimumWidth(60);
    layout->addWidget(text);
    layout->addWidget(field, 1);
    addRow(row);
}

RevealBox::RevealBox(QWidget* part, QWidget* parent) : QWidget(parent), part_(part) {
    part_->setParent(this);
    // The fixed vertical policy holds the layout to the height reported here, so spare room never
    // opens the box further than its share.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RevealBox::setShown(double shown) {
    shown = std::clamp(shown, 0.0, 1.0);
    // Compared after the clamp, so 1.2 on a fully shown box changes nothing and asks for no new
    // layout.
    if (shown == shown_) return;
    shown_ = shown;
    updateGeometry();
}

int RevealBox::partHeight(int width) const {
    if (part_->hasHeightForWidth())
        return std::max(part_->heightForWidth(width), part_->minimumSizeHint().height());
    return std::max(part_->sizeHint().height(), part_->minimumSizeHint().height());
}

int RevealBox::heightForWidth(int width) const {
    // A part 81 high at a share of 0.5 gives 40.5, rounded to 41.
    return static_cast<int>(std::lround(partHeight(width) * shown_));
}

QSize RevealBox::sizeHint() const {
    auto hint = part_->sizeHint();
    return {hint.width(), heightForWidth(hint.width())};
}

QSize RevealBox::minimumSizeHint() const {
    auto hint = part_->minimumSizeHint();
    // The minimum shrinks with the share too, otherwise the layout could not close the box down to
    // 0.
    return {hint.width(), heightForWidth(width() > 0 ? width() : part_->sizeHint().width())};
}

void RevealBox::resizeEvent(QResizeEvent*) {
    // The part gets its whole height even when the box is lower; Qt clips a child to its parent,
    // which hides the rest.
    part_->setGeometry(0, 0, width(), partHeight(width()));
}

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(sizeHint());
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.4);
    QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Look::color(SystemColors::blue) : QColor(0, 0, 0, 40));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 38 by 22 the track is 36 by 20 and the knob 16 wide; its left edge is at 3 when off and
    // at 19 when on.
    double knob = track.height() - 4;
    double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace Kestrova::UI
