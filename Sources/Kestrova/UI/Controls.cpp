/*
 * Draws a set of Qt controls by hand in two looks, Glass and Material, while the Qt base classes
 * go on keeping text, value, range and signals. Mouse handlers turn a position into a Qt call such
 * as stepBy or setSliderPosition, and paint handlers read the resulting state back. The pop-up,
 * stepper, push button and slider take the look once, when built, so their size and their drawing
 * agree; text fields and segmented controls ask for it at each paint. Raised faces, hairlines,
 * text ink and chevrons come from shared helpers, so a change there reaches several controls at
 * once.
 */
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/UI/Look.hpp"
#include "Platform/Dispatch.hpp"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

// In logical pixels. The pop-up and the segments are exactly this tall, and a Material push button
// is 2 less. The inset is the left margin of a pop-up's title, widened by 3 in Glass, where the
// ends are round.
constexpr double kControlHeight = 24, kControlRadius = 6, kInset = 9;
constexpr double kChevronWidth = 16;

// Black or white at about 15 percent (38 of 255). It is worked out at each paint, so edges follow
// a switch between light and dark.
QColor hairline() {
    return Look::dark() ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 38);
}

// The raised face of a pop-up, a bordered button or a stepper: white with a hairline and a soft
// drop before version 26, a grey capsule from it on.
void paintFace(QPainter& painter, const QRectF& shape, GlassLook look, bool pressed, bool hovered,
               bool enabled) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look == GlassLook::Glass) {
        double radius = shape.height() / 2;
        // Only the alpha changes between the states, and pressed wins over hovered. The Material
        // branch ignores `hovered`: its face changes only when pressed.
        QColor fill = Look::dark() ? QColor(255, 255, 255,
                                            pressed   ? 60
                                            : hovered ? 46
                                                      : 34)
                                   : QColor(0, 0, 0,
                                            pressed   ? 38
                                            : hovered ? 26
                                                      : 17);
        painter.fillPath(Look::continuousRect(shape, radius), fill);
    } else {
        auto path = Look::continuousRect(shape, kControlRadius);
        // The shadow goes down before the fill, which then covers the part of it that lies under
        // the face.
        Look::paintShadow(painter, path, QColor(0, 0, 0, Look::dark() ? 60 : 28), 1.5, 0.5);
        QColor fill = Look::dark() ? QColor(101, 101, 104) : QColor(Qt::white);
        if (pressed) fill = Look::dark() ? fill.lighter(125) : QColor(232, 232, 232);
        painter.fillPath(path, fill);
        Look::strokeInside(painter, shape, kControlRadius, hairline(), 0.6);
    }
    if (!enabled) painter.fillPath(Look::continuousRect(shape, kControlRadius), Qt::transparent);
    painter.restore();
}

// Also colours chevrons, so an arrow that can't be used looks like disabled text.
QColor textInk(bool enabled) {
    return enabled ? Look::ink(Ink::primary) : Look::ink(Ink::tertiary);
}

// A chevron of two strokes pointing up (`direction` -1) or down (+1), `size` wide, centred.
void paintChevron(QPainter& painter, QPointF centre, double size, int direction, const QColor& colour,
                  double width = 1.4) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Screen y grows downwards, so a negative rise lifts the tip. With size 6 and direction -1 the
    // rise is -1.5: both ends lie 1.5 below the centre and the tip 1.5 above it.
    double half = size / 2, rise = size / 4 * direction;
    QPainterPath path;
    path.moveTo(centre.x() - half, centre.y() - rise);
    path.lineTo(centre.x(), centre.y() + rise);
    path.lineTo(centre.x() + half, centre.y() - rise);
    painter.drawPath(path);
    painter.restore();
}

// The pop-up's menu: its items on a rounded panel, the chosen one checked, the hovered one on the
// accent; a click chooses and closes it.
class PopUpMenu final : public QWidget {
  public:
    static constexpr double kRow = 22, kPad = 5, kCheck = 22;

    // The menu is a child of its button, which keeps `button_` valid for the menu's whole life.
    // Its size is fixed here from the items of that moment, so a change of items needs a new menu.
    explicit PopUpMenu(PopUpButton& button)
        : QWidget(&button, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          button_(button) {
        setAttribute(Qt::WA_TranslucentBackground);
        setMouseTracking(true);
        setFont(Look::font(TextStyle::body));
        setObjectName("menu");
        // The metrics are taken after setFont, so the widths measured are those of the font
        // paintEvent draws with.
        QFontMetricsF metrics(font());
        double widest = 0;
        for (int index = 0; index < button.count(); ++index)
            widest = std::max(widest, metrics.horizontalAdvance(button.itemText(index)));
        // At least as wide as the button. Otherwise it is the widest title plus the check column,
        // both pads and 14 more: 6 of those are the text's right margin in paintEvent and 8 are
        // spare.
        int width =
            static_cast<int>(std::ceil(std::max<double>(button.width(), widest + kCheck + 2 * kPad + 14)));
        setFixedSize(width, static_cast<int>(std::ceil(button.count() * kRow + 2 * kPad)));
        // The chosen row starts lit, because showPopup lays it over the button. With no current
        // item this is -1 and no row is lit.
        hovered_ = button.currentIndex();
    }
    int hovered() const { return hovered_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        auto path = Look::continuousRect(panel, 7);
        painter.fillPath(path, Look::dark() ? QColor(44, 44, 46, 245) : QColor(246, 246, 246, 245));
        Look::strokeInside(painter, panel, 7, hairline(), 0.6);
        painter.setFont(font());
        for (int index = 0; index < button_.count(); ++index) {
            QRectF row(kPad, kPad + index * kRow, width() - 2 * kPad, kRow);
            // The lit row is filled before its check mark and title are drawn, and both turn white
            // to stay readable on the accent.
            bool lit = index == hovered_;
            if (lit) painter.fillPath(Look::continuousRect(row, 4), Look::ink(Ink::accent));
            QColor ink = lit ? QColor(Qt::white) : Look::ink(Ink::primary);
            if (index == button_.currentIndex()) {
                painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                QPointF at(row.left() + 8, row.center().y());
                QPainterPath check;
                check.moveTo(at + QPointF(0, 0));
                check.lineTo(at + QPointF(3, 3));
                check.lineTo(at + QPointF(8.5, -3.5));
                painter.drawPath(check);
            }
            painter.setPen(ink);
            painter.drawText(row.adjusted(kCheck, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             button_.itemText(index));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Rounding down matters above the first row: at y = 3, (3 - 5) / 22 is about -0.09, which
        // floor makes -1, no row. A plain cast would give 0 and light the first row.
        int index = static_cast<int>(std::floor((event->position().y() - kPad) / kRow));
        hovered_ = index >= 0 && index < button_.count() ? index : -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Works out the row again from the release point, so the choice doesn't depend on an
        // earlier move event.
        mouseMoveEvent(event);
        // The row is kept in a local and the menu closed before the button is told, so whatever
        // runs in answer to the choice finds the menu closed. A release on the pads above or below
        // the rows closes it without choosing.
        int chosen = hovered_;
        close();
        if (chosen >= 0) button_.choose(chosen);
    }

  private:
    PopUpButton& button_;
    // The row under the pointer, or -1 for none.
    int hovered_;
};

} // namespace

// MARK: - Pop-up button

PopUpButton::PopUpButton(QWidget* parent) : QComboBox(parent), look_(currentLook()) {
    setFont(Look::font(TextStyle::body));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setAttribute(Qt::WA_Hover);
    // As the system's: a click opens the menu without taking the focus; the keyboard's Tab gives it.
    setFocusPolicy(Qt::TabFocus);
}

// Measures every item and not only the current one, so choosing another item doesn't change the
// width. The 16 and 6 at the end cover the 20 that paintEvent keeps free at the right and the
// half-pixel insets, which leaves the widest title about one pixel to spare.
QSize PopUpButton::sizeHint() const {
    QFontMetricsF metrics(font());
    double widest = 0;
    for (int index = 0; index < count(); ++index)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(index)));
    double inset = look_ == GlassLook::Glass ? kInset + 3 : kInset;
    return {static_cast<int>(std::ceil(widest + inset + kChevronWidth + 6)),
            static_cast<int>(kControlHeight)};
}

void PopUpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The face stays pressed for as long as the menu is on screen, not just while the mouse button
    // is down.
    bool open = menu_ && menu_->isVisible();
    paintFace(painter, shape, look_, open, hovered_ || underMouse(), isEnabled());
    double inset = look_ == GlassLook::Glass ? kInset + 3 : kInset;
    painter.setFont(font());
    painter.setPen(textInk(isEnabled()));
    painter.drawText(shape.adjusted(inset, 0, -kChevronWidth - 4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     currentText());
    // Before 26 the chevrons sit on an accent square at the right end, as the system's pop-ups have.
    QPointF centre(shape.right() - kChevronWidth / 2 - 3, shape.center().y());
    QColor chevron = textInk(isEnabled());
    // A disabled Material pop-up gets no accent square, so its chevrons keep the dim text ink
    // instead of turning white.
    if (look_ == GlassLook::Material && isEnabled()) {
        QRectF square(shape.right() - kChevronWidth - 3, shape.top() + 3, kChevronWidth, shape.height() - 6);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Look::continuousRect(square, 4), Look::ink(Ink::accent));
        chevron = Qt::white;
    }
    // The pair sits 3 above and 3 below the centre. With a rise of 1.5 the tips end up 4.5 from
    // the centre and the open ends 1.5 from it, so the two never touch.
    paintChevron(painter, centre - QPointF(0, 3), 6, -1, chevron, 1.3);
    paintChevron(painter, centre + QPointF(0, 3), 6, 1, chevron, 1.3);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Look::ink(Ink::accent, 0.5), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Look::continuousRect(
            shape.adjusted(-1, -1, 1, 1), look_ == GlassLook::Glass ? shape.height() / 2 : kControlRadius));
    }
}

// Opens on the press and doesn't call the base handler, so Qt's own combo box handling of the
// press doesn't run.
void PopUpButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) showPopup();
}

// Replaces the combo box's own list, as the base method isn't called. With no items nothing opens.
// Any earlier menu is deleted and a new one built each time, so rows and width match the present
// items.
void PopUpButton::showPopup() {
    if (count() == 0) return;
    delete menu_;
    auto* menu = new PopUpMenu(*this);
    menu_ = menu;
    // The menu opens over the button with the chosen item where the title stood.
    QPoint origin = mapToGlobal(QPoint(0, 0));
    // With nothing chosen the index is -1, which is treated as the first row. Example: for row 2
    // and a button 24 high, the menu moves up by 5 + 44 - 1 = 48. That row starts 49 down in the
    // menu, so it lies 1 below the button's top, centred over it.
    int row = std::max(0, currentIndex());
    menu->move(origin.x() - static_cast<int>(PopUpMenu::kCheck - kInset),
               origin.y() - static_cast<int>(PopUpMenu::kPad + row * PopUpMenu::kRow -
                                             (height() - PopUpMenu::kRow) / 2));
    menu->show();
    update();
}

void PopUpButton::hidePopup() {
    if (menu_) menu_->close();
    update();
}

// The way a choice comes back from the menu. An index out of range is ignored. setCurrentIndex
// reports a change only when the index differs, while `activated` is sent even when the same item
// is chosen again, as users of a combo box expect.
void PopUpButton::choose(int index) {
    if (index < 0 || index >= count()) return;
    setCurrentIndex(index);
    emit activated(index);
    update();
}

// MARK: - Text field

namespace {

// The round clear mark inside a search field. TextField places it, shows it and connects it; the
// button only draws its glyph, a little stronger while pressed.
class ClearButton final : public QAbstractButton {
  public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(16, 16);
        setCursor(Qt::ArrowCursor);
        setAccessibleName("Clear");
        setObjectName("clear");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(Look::Symbols::font(14));
        painter.setPen(Look::ink(Ink::secondary, isDown() ? 1 : 0.8));
        painter.drawText(rect(), Qt::AlignCenter,
                         Look::Symbols::glyph("xmark.circle.fill").value_or(QString()));
    }
};

} // namespace

TextField::TextField(Kind kind, QWidget* parent) : QLineEdit(parent), kind_(kind) {
    setFont(Look::font(TextStyle::body));
    setFrame(false);
    // paintEvent draws its own focus ring, so the native one is turned off to avoid two rings.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The ground is ours: the toolkit's panel draws nothing under it.
    QPalette palette = this->palette();
    // With a clear base, the ground that paintEvent fills first stays visible under the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Look::ink(Ink::primary));
    palette.setColor(QPalette::PlaceholderText, Look::ink(Ink::tertiary));
    palette.setColor(QPalette::Highlight, Look::ink(Ink::accent, 0.35));
    palette.setColor(QPalette::HighlightedText, Look::ink(Ink::primary));
    setPalette(palette);
    // A bare field keeps Qt's margins and has no ground, ring or clear button, so it can sit
    // inside something that draws those.
    if (kind_ == Kind::bare) return;
    if (kind_ == Kind::search) {
        // The left margin clears the magnifier, drawn from 5 to 23. The right one clears the
        // button: in a field 200 wide the text ends at 178 and the button starts at 200 - 16 - 5 =
        // 179.
        setTextMargins(24, 0, 22, 0);
        auto* clear = new ClearButton(this);
        clear_ = clear;
        clear->hide();
        // The base name is spelled out because the local variable `clear` hides the method here.
        // Clearing sends textChanged, which hides the button, and the focus goes to the field so
        // typing can continue.
        QObject::connect(clear, &QAbstractButton::clicked, this, [this] {
            QLineEdit::clear();
            setFocus();
        });
        // textChanged is sent for text set by code as well as for typing, so the button is right
        // in both cases. It isn't sent for an unchanged text, which is why the button is first
        // hidden by hand.
        QObject::connect(this, &QLineEdit::textChanged, clear,
                         [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    } else {
        setTextMargins(6, 0, 6, 0);
    }
}

QSize TextField::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    // Fields with a ground are at least 26 high; a bare one keeps Qt's height.
    return kind_ == Kind::bare ? hint : QSize(hint.width(), std::max(hint.height(), 26));
}

// Keeps the clear button 5 from the right edge and centred in height. Other kinds have no button
// to move.
void TextField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    if (clear_) clear_->move(width() - clear_->width() - 5, (height() - clear_->height()) / 2);
}

void TextField::paintEvent(QPaintEvent* event) {
    if (kind_ != Kind::bare) {
        // This painter lives only inside the block. It must be gone before QLineEdit::paintEvent
        // opens its own, as Qt allows one active painter on a widget at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        bool glass = currentLook() == GlassLook::Glass;
        double radius = kind_ == Kind::search && glass ? shape.height() / 2 : kControlRadius;
        QColor fill = kind_ == Kind::search ? (Look::dark() ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 14))
                                            : (Look::dark() ? QColor(255, 255, 255, 20) : QColor(Qt::white));
        painter.fillPath(Look::continuousRect(shape, radius), fill);
        if (kind_ == Kind::plain) Look::strokeInside(painter, shape, radius, hairline(), 0.6);
        if (hasFocus()) {
            painter.setPen(QPen(Look::ink(Ink::accent, 0.5), 3));
            // The ring is drawn 1 inside the ground, with its radius 1 smaller so that the curves
            // stay parallel.
            painter.drawPath(Look::continuousRect(shape.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)));
        }
        if (kind_ == Kind::search) {
            painter.setFont(Look::Symbols::font(15));
            painter.setPen(Look::ink(Ink::secondary));
            painter.drawText(QRectF(5, 0, 18, height()), Qt::AlignCenter,
                             Look::Symbols::glyph("magnifyingglass").value_or(QString()));
        }
    }
    // Text, selection, cursor and placeholder are still Qt's work and go on top of the ground.
    QLineEdit::paintEvent(event);
}

// MARK: - Stepper

Stepper::Stepper(QWidget* parent) : QSpinBox(parent), look_(currentLook()) {
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The row's title shows the value; the editor underneath only keeps it.
    lineEdit()->hide();
    setFocusPolicy(Qt::TabFocus);
    // Needs `look_`, which the initialiser list has already set. The size stays fixed from here
    // on.
    setFixedSize(sizeHint());
}

QSize Stepper::sizeHint() const {
    return look_ == GlassLook::Glass ? QSize(22, 26) : QSize(15, 23);
}

void Stepper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The face is always drawn unpressed: a press tints only one half, which is added below.
    paintFace(painter, shape, look_, false, false, isEnabled());
    painter.setRenderHint(QPainter::Antialiasing);
    auto path = Look::continuousRect(shape, look_ == GlassLook::Glass ? shape.width() / 2 : 4);
    if (pressed_ != 0) {
        QRectF half = pressed_ > 0
                          ? QRectF(shape.left(), shape.top(), shape.width(), shape.height() / 2)
                          : QRectF(shape.left(), shape.center().y(), shape.width(), shape.height() / 2);
        // The half is cut with the rounded outline, so the tint doesn't spill past the corners.
        QPainterPath clip;
        clip.addRect(half);
        painter.fillPath(path.intersected(clip),
                         Look::dark() ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30));
    }
    if (look_ == GlassLook::Material) {
        painter.setPen(QPen(hairline(), 0.6));
        painter.drawLine(QPointF(shape.left() + 2, shape.center().y()),
                         QPointF(shape.right() - 2, shape.center().y()));
    }
    // Each arrow dims by itself at its end of the range: at the maximum only the upper one does.
    bool canUp = isEnabled() && value() < maximum(), canDown = isEnabled() && value() > minimum();
    double quarter = shape.height() / 4;
    paintChevron(painter, QPointF(shape.center().x(), shape.top() + quarter + 0.5), 6, -1, textInk(canUp),
                 1.3);
    paintChevron(painter, QPointF(shape.center().x(), shape.bottom() - quarter - 0.5), 6, 1, textInk(canDown),
                 1.3);
}

void Stepper::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // The upper half steps up and the lower half down. The sign serves both as the step count and
    // as the mark of which half to tint. One press makes one step, with no repeat while held,
    // because the base handler isn't called.
    pressed_ = event->position().y() < height() / 2.0 ? 1 : -1;
    stepBy(pressed_);
    update();
}

void Stepper::mouseReleaseEvent(QMouseEvent*) {
    pressed_ = 0;
    update();
}

// MARK: - Push button

PushButton::PushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), look_(currentLook()) {
    setFont(Look::font(TextStyle::body));
    setAttribute(Qt::WA_Hover);
}

// Text width plus the pad on both sides: a title 40 wide gives 64 in Glass and 60 in Material.
QSize PushButton::sizeHint() const {
    QFontMetricsF metrics(font());
    double pad = look_ == GlassLook::Glass ? 12 : 10;
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * pad)),
            static_cast<int>(look_ == GlassLook::Glass ? 26 : kControlHeight - 2)};
}

void PushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintFace(painter, shape, look_, isDown(), underMouse(), isEnabled());
    painter.setFont(font());
    painter.setPen(textInk(isEnabled()));
    painter.drawText(shape, Qt::AlignCenter, text());
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Look::ink(Ink::accent, 0.5), 3));
        painter.drawPath(Look::continuousRect(
            shape.adjusted(-1, -1, 1, 1), look_ == GlassLook::Glass ? shape.height() / 2 : kControlRadius));
    }
}

// MARK: - Overlay scroll bar

OverlayScrollBar::OverlayScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(static_cast<int>(kWidth + 4));
    // Any change of value shows the bar for a while, whether it came from the wheel, the keyboard
    // or code.
    QObject::connect(this, &QScrollBar::valueChanged, this, [this] { flash(); });
}

OverlayScrollBar::~OverlayScrollBar() = default;

// Lays a bar over the area that mirrors the area's own one. The own bar is hidden by policy but
// still holds the real scroll position. The new bar is a child of the area and is deleted with it.
OverlayScrollBar* OverlayScrollBar::attach(QAbstractScrollArea& area) {
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new OverlayScrollBar(&area);
    bar->area_ = &area;
    auto* own = area.verticalScrollBar();
    // The range goes first: setValue clamps to the range, so a scrolled position set earlier would
    // be cut to the default limits.
    bar->setRange(own->minimum(), own->maximum());
    bar->setPageStep(own->pageStep());
    bar->setValue(own->value());
    // Runs when the content or the view changes size. The page step is copied too, since the
    // knob's length depends on it, and the bar hides when there is nothing to scroll.
    QObject::connect(own, &QScrollBar::rangeChanged, bar, [bar, own](int low, int high) {
        bar->setRange(low, high);
        bar->setPageStep(own->pageStep());
        bar->setVisible(high > low);
        bar->raise();
    });
    QObject::connect(own, &QScrollBar::valueChanged, bar, [bar](int value) { bar->setValue(value); });
    // The two bars drive each other. This ends after one round, because setValue sends nothing
    // when the value is already the same.
    QObject::connect(bar, &QScrollBar::valueChanged, own, [own](int value) { own->setValue(value); });
    area.installEventFilter(bar);
    bar->setVisible(own->maximum() > own->minimum());
    bar->place();
    return bar;
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: returning false lets the area handle its own events as usual.
    if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
    return false;
}

void OverlayScrollBar::place() {
    if (!area_) return;
    QRect inside = area_->contentsRect();
    // QRect::right() is the last pixel inside, hence the + 1. For an area 300 wide from 0 it is
    // 299, so the bar starts at 300 minus its width and ends flush with the edge.
    setGeometry(inside.right() - width() + 1, inside.top() + 2, width(), inside.height() - 4);
    raise();
}

void OverlayScrollBar::flash() {
    shown_ = true;
    update();
    // While the pointer is on the bar no timer starts; leaveEvent starts it later.
    if (hovered_) return;
    fade_.reset();
    auto step = Platform::seconds(kShownFor);
    // Used as a single shot: the first firing drops the timer. A scroll before that replaces it,
    // so the time counts from the latest movement. The pointer may have arrived in the meantime,
    // so `hovered_` is checked again before hiding.
    fade_ = Platform::Timer::repeating(Platform::Queue::main(), step, step, [this] {
        fade_.reset();
        if (hovered_) return;
        shown_ = false;
        update();
    });
}

void OverlayScrollBar::enterEvent(QEnterEvent*) {
    hovered_ = true;
    shown_ = true;
    update();
}

void OverlayScrollBar::leaveEvent(QEvent*) {
    // Must be cleared before flash, which otherwise returns early and leaves the bar showing with
    // no timer to hide it.
    hovered_ = false;
    flash();
}

void OverlayScrollBar::paintEvent(QPaintEvent*) {
    // An empty range draws nothing, which also keeps the divisions below sound.
    if (!shown_ || maximum() <= minimum()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double width = hovered_ ? kWidth + 2 : kWidth;
    double track = height();
    // The whole content is the range plus one page. With a track of 400, a range of 0 to 600 and a
    // page of 200, the knob is 400 * 200 / 800 = 100 long. At value 300 its top is 300 * 300 / 600
    // = 150, and at 600 it is 300, so the knob ends exactly at the track's end.
    double span = maximum() - minimum() + pageStep();
    // Long content would shrink the knob to almost nothing, so it stays at least 24. The top is
    // computed from what is left of the track, so a lengthened knob still stops at the end.
    double length = std::max(24.0, track * pageStep() / span);
    double top = (track - length) * (value() - minimum()) / std::max(1, maximum() - minimum());
    QRectF knob(this->width() - width - 1.5, top, width, length);
    if (hovered_)
        painter.fillRect(QRectF(this->width() - width - 3, 0, width + 3, track),
                         Look::dark() ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 10));
    painter.fillPath(Look::continuousRect(knob, width / 2),
                     Look::dark() ? QColor(255, 255, 255, 110) : QColor(0, 0, 0, 90));
}

// MARK: - Segmented control

namespace {

// One checkable part of a segmented control. Only the checked one draws a raised face; the others
// are clear, so the track painted by the parent shows through.
class Segment final : public QAbstractButton {
  public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setFont(Look::font(TextStyle::body));
        setFixedHeight(static_cast<int>(kControlHeight));
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 20)),
                static_cast<int>(kControlHeight)};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        bool glass = currentLook() == GlassLook::Glass;
        QRectF face = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        double radius = glass ? face.height() / 2 : 5;
        if (isChecked()) {
            auto path = Look::continuousRect(face, radius);
            Look::paintShadow(painter, path, QColor(0, 0, 0, 30), 1.2, 0.5);
            painter.fillPath(path, Look::dark() ? QColor(99, 99, 102) : QColor(Qt::white));
            Look::strokeInside(painter, face, radius, hairline(), 0.6);
        } else if (isDown()) {
            painter.fillPath(Look::continuousRect(face, radius),
                             Look::dark() ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 18));
        }
        painter.setPen(textInk(isEnabled()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedControl::SegmentedControl(const std::vector<QString>& titles, bool exclusive, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    // In an exclusive group Qt keeps one segment on and a click can't turn it off.
    group_->setExclusive(exclusive);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    for (auto& title : titles) {
        auto* segment = new Segment(title, this);
        row->addWidget(segment);
        group_->addButton(segment);
        segments_.push_back(segment);
    }
    if (!exclusive)
        // Not exclusive so that none may be chosen; a click still leaves only its segment on.
        QObject::connect(group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* clicked) {
            // A click on the segment that is already on has just toggled it off, and this loop
            // turns it on again. setChecked doesn't send buttonClicked, so the loop doesn't call
            // itself, and code can still switch every segment off.
            for (auto* segment : segments_)
                segment->setChecked(segment == clicked);
        });
}

// Gives all segments one width in place of their text widths; a long title doesn't widen its
// segment any more.
void SegmentedControl::setSegmentWidth(int width) {
    for (auto* segment : segments_)
        segment->setFixedWidth(width);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = currentLook() == GlassLook::Glass ? track.height() / 2 : 6;
    painter.fillPath(Look::continuousRect(track, radius),
                     Look::dark() ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 18));
    // Hairlines between two segments neither of which is chosen.
    painter.setPen(QPen(hairline(), 0.6));
    // Starts at 1 and looks back, so an empty or single-segment control draws no line. Of three
    // segments with the first chosen, only the line between the second and third is drawn.
    for (size_t index = 1; index < segments_.size(); ++index) {
        if (segments_[index]->isChecked() || segments_[index - 1]->isChecked()) continue;
        double x = segments_[index]->geometry().left();
        painter.drawLine(QPointF(x, track.top() + 6), QPointF(x, track.bottom() - 6));
    }
}

// MARK: - Slider

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent), look_(currentLook()) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Slider::sizeHint() const {
    return {160, 24};
}

QSize Slider::minimumSizeHint() const {
    return {60, 24};
}

QSizeF Slider::knob() const {
    return look_ == GlassLook::Glass ? QSizeF(34, 22) : QSizeF(20, 20);
}

// The span the knob's centre travels.
QRectF Slider::track() const {
    // The centre stays half a knob plus 1 from each end, so the knob is never cut off. A Glass
    // slider 160 wide has half = 18 and a span from 18 to 142, 124 wide. The minimum of 1 keeps
    // valueAt from dividing by zero in a very narrow slider.
    double half = knob().width() / 2 + 1;
    double thickness = look_ == GlassLook::Glass ? 6 : 4;
    return {half, height() / 2.0 - thickness / 2, std::max(1.0, width() - 2 * half), thickness};
}

// The inverse of valueAt. In the 160 wide Glass slider with a range of 0 to 100, value 25 lies at
// 18 + 124 * 0.25 = 49. An empty range puts it at the left end.
QPointF Slider::pointOf(int value) const {
    auto span = track();
    double share = maximum() > minimum() ? double(value - minimum()) / (maximum() - minimum()) : 0;
    return {span.left() + span.width() * std::clamp(share, 0.0, 1.0), height() / 2.0};
}

// Positions outside the span give the nearest end, so a drag may leave the slider. Others round to
// the nearest step: x = 49 gives 31 / 124 = 0.25, which is 25 in a range of 0 to 100.
int Slider::valueAt(double x) const {
    auto span = track();
    double share = std::clamp((x - span.left()) / span.width(), 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(share * (maximum() - minimum())));
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    auto span = track();
    // Uses the slider position and not the value: with tracking off the two differ during a drag,
    // and the knob has to follow the pointer.
    double share = maximum() > minimum() ? double(sliderPosition() - minimum()) / (maximum() - minimum()) : 0;
    double centre = span.left() + span.width() * std::clamp(share, 0.0, 1.0);
    // The groove reaches past the knob's span to just inside its outer edges. In the 160 wide
    // Glass slider it runs from 3 to 157.
    QRectF groove = span.adjusted(-knob().width() / 2 + 2, 0, knob().width() / 2 - 2, 0);
    double radius = groove.height() / 2;
    painter.fillPath(Look::continuousRect(groove, radius),
                     Look::dark() ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30));
    // Ends at the knob's centre, so its right end is hidden under the knob. At the minimum the
    // short piece that is left is covered too.
    QRectF filled(groove.left(), groove.top(), centre - groove.left(), groove.height());
    painter.fillPath(Look::continuousRect(filled, radius), Look::ink(Ink::accent));
    // A dimmed slider fades its track; the knob stays solid, so the track never shows through it.
    painter.setOpacity(1);
    auto size = knob();
    QRectF face(centre - size.width() / 2, height() / 2.0 - size.height() / 2, size.width(), size.height());
    auto path = Look::continuousRect(face, size.height() / 2);
    Look::paintShadow(painter, path, QColor(0, 0, 0, 40), 2, 0.5);
    if (look_ == GlassLook::Glass) {
        // Glass over white: the accent track never shows through the knob.
        painter.fillPath(path, QColor(Qt::white));
        paintGlass(painter, face, size.height() / 2, GlassLook::Glass, QColor(255, 255, 255, 235),
                   Interactive::Yes, isSliderDown());
    } else {
        painter.fillPath(path, isSliderDown() || !isEnabled() ? QColor(240, 240, 240) : QColor(Qt::white));
        Look::strokeInside(painter, face, size.height() / 2, QColor(0, 0, 0, 50), 0.6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Look::ink(Ink::accent, 0.5), 3));
        painter.drawPath(Look::continuousRect(face.adjusted(-1.5, -1.5, 1.5, 1.5), size.height() / 2 + 1.5));
    }
}

void Slider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // Comes before the position is set: Qt sends sliderMoved only while the slider is down. The
    // knob's centre jumps to the point pressed, wherever on the slider that is.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
    update();
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    // Skips moves that belong to no press, such as one that began with another button.
    if (!isSliderDown()) return;
    setSliderPosition(valueAt(event->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    if (!isSliderDown()) return;
    setSliderPosition(valueAt(event->position().x()));
    // Comes after the last position. It sends sliderReleased, and with tracking off it is also the
    // moment the value takes over the position.
    setSliderDown(false);
    update();
}

} // namespace Kestrova::UI

namespace Kestrova::UI {

// The glyph is the button's text. A name without a glyph gives an empty text, so the button still
// works but shows no symbol.
SymbolButton::SymbolButton(std::string_view symbol, double size, QWidget* parent)
    : QPushButton(Look::Symbols::glyph(symbol).value_or(QString()), parent) {
    setFont(Look::Symbols::font(size));
    setFlat(true);
    setAttribute(Qt::WA_Hover);
}

void SymbolButton::setGround(QColor ground) {
    ground_ = ground;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A fully clear ground is skipped. The tint for hover or press goes over the ground, so both
    // are visible together.
    if (ground_.alpha() > 0) painter.fillPath(Look::continuousRect(shape, shape.height() / 2), ground_);
    if (isDown() || underMouse())
        painter.fillPath(Look::continuousRect(shape, shape.height() / 2),
                         Look::dark() ? QColor(255, 255, 255, isDown() ? 46 : 26)
                                      : QColor(0, 0, 0, isDown() ? 30 : 15));
    painter.setFont(font());
    painter.setPen(isEnabled() ? Look::ink(Ink::secondary) : Look::ink(Ink::tertiary));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace Kestrova::UI

namespace Kestrova::UI {

// A checkable title with a chevron. Checked means open, and what it opens is left to whoever
// listens to it.
Disclosure::Disclosure(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setFont(Look::font(TextStyle::body));
}

// The title starts at 16, after the chevron, and 2 more are left at its end. The height is never
// below 18, so the chevron has room with a small font too.
QSize Disclosure::sizeHint() const {
    QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 18)),
            static_cast<int>(std::ceil(std::max(18.0, metrics.height() + 2)))};
}

void Disclosure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = isEnabled() ? Look::ink(Ink::secondary) : Look::ink(Ink::tertiary);
    QPointF centre(6, height() / 2.0);
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath chevron;
    // Open points down and closed points right. It is the same shape turned: 7 across its ends and
    // 3.5 deep, centred on the same point, so it doesn't shift when toggled.
    if (isChecked()) {
        chevron.moveTo(centre + QPointF(-3.5, -1.75));
        chevron.lineTo(centre + QPointF(0, 1.75));
        chevron.lineTo(centre + QPointF(3.5, -1.75));
    } else {
        chevron.moveTo(centre + QPointF(-1.75, -3.5));
        chevron.lineTo(centre + QPointF(1.75, 0));
        chevron.lineTo(centre + QPointF(-1.75, 3.5));
    }
    painter.drawPath(chevron);
    painter.setFont(font());
    painter.setPen(isEnabled() ? Look::ink(Ink::primary) : Look::ink(Ink::tertiary));
    painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace Kestrova::UI
