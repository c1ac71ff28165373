/*
 * Draws the Click pane's two custom pieces: a mock window with sample labels over it, and the
 * tiles that switch a target on or off. The window is painted, while the labels are child widgets
 * that configure() replaces when their text, style or size changes and place() centres on fixed
 * points. A tile keeps no on/off state of its own: it reads Prefs whenever it paints or is asked,
 * and a click just writes the opposite value. Each class registers an accessibility factory when
 * its first object is built.
 */
#include "Kestrova/UI/ClickPreview.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/UI/HiddenAccessible.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

// The mock window, in points from the preview's top-left corner.
constexpr double kSide = 26, kTop = 22, kRowGap = 22;
constexpr double kButton = 28, kButtonHeight = 24, kToolbarHeight = 28, kToolbarGap = 10;
// Cards repeat every 120 + 12 = 132 points, the same step as the lower row of panePositions().
constexpr double kCardWidth = 120, kCardHeight = 50, kCardGap = 12;
constexpr double kBlockRadius = 7, kFieldRadius = 8;

// Decoration: assistive tools pass over the preview and its labels.
QAccessibleInterface* previewAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // The parent is tested too, so the label chips inside a preview are hidden along with it. For
    // other widgets the null result lets Qt go on to the next factory.
    if (dynamic_cast<ClickPreview*>(widget) || dynamic_cast<ClickPreview*>(widget->parentWidget()))
        return new HiddenAccessible(widget);
    return nullptr;
}

void block(QPainter& painter, const QRectF& rect) {
    painter.fillPath(Look::continuousRect(rect, kBlockRadius), QColor(255, 255, 255, 18)); // 0.07
}

} // namespace

// Centres of the labels, matched by hand to the mock window's constants. The first button spans 26
// to 54, so its centre is 40; the second starts at 64, so its centre is 78. The lower row sits 14
// points inside each card's left edge. Changing the window's measures means changing these points
// as well.
const std::vector<QPointF>& ClickPreview::panePositions() {
    static const std::vector<QPointF> positions = {{40, 22},  {78, 22},  {140, 24}, {40, 80},
                                                   {172, 80}, {304, 80}, {436, 80}};
    return positions;
}

// Taking the smallest count guarantees that each chip has both a label and a position, so
// configure() and place() can index without further checks.
size_t ClickPreview::drawnCount(size_t labels, size_t positions) {
    return std::min({labels, positions, kMostLabels});
}

ClickPreview::ClickPreview(std::vector<std::string> labels, LabelStyle style, double fontSize,
                           std::vector<QPointF> positions, QWidget* parent)
    : QWidget(parent), positions_(std::move(positions)) {
    // A static initializer runs once, so the factory is registered with the first preview and not
    // again for later ones.
    static const bool factory = [] {
        QAccessible::installFactory(previewAccessible);
        return true;
    }();
    (void)factory;
    // The width comes wholly from the container, while the height is fixed, so the preview never
    // widens the pane.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Relies on positions_ having been set in the initializer list, because the number of chips
    // depends on it.
    configure(std::move(labels), std::move(style), fontSize);
}

void ClickPreview::configure(std::vector<std::string> labels, LabelStyle style, double fontSize) {
    // Must come before the moves below, while the arguments still hold their values. Equal input
    // keeps the existing chips, which avoids rebuilding them for unrelated settings.
    if (labels == labels_ && style == style_ && fontSize == fontSize_ &&
        chips_.size() == drawnCount(labels.size(), positions_.size()))
        return;
    labels_ = std::move(labels);
    style_ = std::move(style);
    fontSize_ = fontSize;
    // Deleting a child widget also takes it out of its parent's list, so Qt will not delete it a
    // second time. The clear() that follows drops the dangling pointers.
    for (auto* chip : chips_)
        delete chip;
    chips_.clear();
    for (size_t index = 0; index < drawnCount(labels_.size(), positions_.size()); ++index) {
        auto* chip = new LabelChip(labels_[index], style_, fontSize_, index == 0 ? 1 : 0, this);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown, which
        // is the case on each later rebuild.
        chip->show();
        chips_.push_back(chip);
    }
    place();
    update();
}

void ClickPreview::place() {
    for (size_t index = 0; index < chips_.size(); ++index) {
        auto* chip = chips_[index];
        QSize size = chip->sizeHint();
        chip->resize(size);
        QPointF centre = positions_[index];
        // Positions are centres, so half the size is taken off and the result rounded to whole
        // points: a chip 31 wide centred on 40 starts at 24.5, which rounds to 25.
        chip->move(static_cast<int>(std::lround(centre.x() - size.width() / 2.0)),
                   static_cast<int>(std::lround(centre.y() - size.height() / 2.0)));
    }
}

void ClickPreview::setTopCornerRadius(double radius) {
    topRadius_ = radius;
    update();
}

void ClickPreview::resizeEvent(QResizeEvent*) {
    place();
}

void ClickPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bounds;
    if (topRadius_ > 0) {
        // The corners of the ground it sits on: rounded above, square below where the next row joins.
        QRectF all(rect());
        bounds.addRoundedRect(all, topRadius_, topRadius_);
        QPainterPath lower;
        // Adding the lower half as a plain rectangle fills in the two bottom corners that the
        // rounding cut off.
        lower.addRect(all.adjusted(0, all.height() / 2, 0, 0));
        bounds = bounds.united(lower);
    } else {
        bounds.addRect(QRectF(rect()));
    }
    // Set before any drawing, so the ground and the mock window are both cut to the rounded
    // corners.
    painter.setClipPath(bounds);
    painter.fillRect(rect(), QColor(0, 0, 0, 64)); // black at 0.25

    double rowTop = kTop;
    double x = kSide;
    double middle = rowTop + kToolbarHeight / 2;
    auto button = [&](double left) {
        return QRectF(left, middle - kButtonHeight / 2, kButton, kButtonHeight);
    };
    // From here x moves along the toolbar: buttons at 26 and 64, then the field at 102.
    block(painter, button(x));
    x += kButton + kToolbarGap;
    block(painter, button(x));
    x += kButton + kToolbarGap;
    // The address field takes what the three buttons leave, but never less than nothing.
    double fieldWidth = std::max(0.0, width() - kSide - x - kToolbarGap - kButton);
    // At a width of 560 the field gets 560 - 26 - 102 - 10 - 28 = 394, so the last button ends at
    // 534, one side margin from the edge. At 166 or less the field's width is zero.
    QRectF field(x, rowTop, fieldWidth, kToolbarHeight);
    painter.fillPath(Look::continuousRect(field, kFieldRadius), QColor(255, 255, 255, 15)); // 0.06
    Look::strokeInside(painter, field, kFieldRadius, Look::ink(Ink::accent), 1);
    x += fieldWidth + kToolbarGap;
    block(painter, button(x));

    double cardsTop = rowTop + kToolbarHeight + kRowGap;
    // The cards do not stretch: they run from 26 to 542 whatever the width, and a narrower preview
    // cuts them off at its edge.
    for (int card = 0; card < 4; ++card)
        block(painter, QRectF(kSide + card * (kCardWidth + kCardGap), cardsTop, kCardWidth, kCardHeight));
}

// TargetTile -------------------------------------------------------------------------------------

namespace {

constexpr double kTilePadding = 14, kTileRadius = 14, kSymbolColumn = 26, kTileSpacing = 12;

class TargetTileAccessible final : public QAccessibleWidget {
  public:
    explicit TargetTileAccessible(TargetTile* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
    QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        state.selectable = true;
        // Read from the setting at the moment of asking, so it needs no syncing with the tile.
        state.selected = static_cast<TargetTile*>(widget())->isOn();
        return state;
    }
};

QAccessibleInterface* targetTileAccessible(const QString&, QObject* object) {
    if (auto* tile = dynamic_cast<TargetTile*>(object)) return new TargetTileAccessible(tile);
    return nullptr;
}

QFont symbolFont() {
    return Look::Symbols::font(Look::textStyle(TextStyle::title3).size + 3);
}

} // namespace

TargetTile::TargetTile(std::string title, std::string subtitle, std::string symbol, Setting<bool> setting,
                       QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)), subtitle_(std::move(subtitle)),
      symbol_(std::move(symbol)), setting_(setting), look_(currentLook()) {
    static const bool factory = [] {
        QAccessible::installFactory(targetTileAccessible);
        return true;
    }();
    (void)factory;
    // The title and subtitle are painted by hand and never set as the button's text, so assistive
    // tools have to be given them here.
    setAccessibleName(Look::text(title_));
    setAccessibleDescription(Look::text(subtitle_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Tab reaches the tile but a click does not focus it, so clicking does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    // The button is not checkable; the stored setting takes the place of Qt's checked state. The
    // repaint comes from follow(), not from here.
    QObject::connect(this, &QAbstractButton::clicked, this,
                     [this] { Prefs::shared().set(setting_, !isOn()); });
    followDefaults(this, [this] { follow(); });
}

bool TargetTile::isOn() const {
    return Prefs::shared()[setting_];
}

void TargetTile::follow() {
    update();
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    // This marks which state changed, not its new value, so it is true even when the tile was
    // switched off. The new value comes from state().
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QSize TargetTile::sizeHint() const {
    QFontMetricsF title(Look::font(TextStyle::body)), subtitle(Look::font(TextStyle::callout));
    double text = std::max(title.horizontalAdvance(Look::text(title_)),
                           subtitle.horizontalAdvance(Look::text(subtitle_)));
    // The 22 is the check mark's column, which paintEvent() reserves with the same number. Text
    // 100 wide gives 28 + 26 + 12 + 100 + 12 + 22 = 200.
    double width = 2 * kTilePadding + kSymbolColumn + kTileSpacing + text + kTileSpacing + 22;
    double height = 2 * kTilePadding + std::max(title.height() + 2 + subtitle.height(), 24.0);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize TargetTile::minimumSizeHint() const {
    // Keeps layouts from squeezing the tile below the width its full text needs.
    return sizeHint();
}

void TargetTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    bool on = isOn();
    QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Stays empty for a tile that is off on a light ground; being on takes precedence over the
    // dark veil.
    std::optional<QColor> tint;
    if (on) tint = Look::ink(Ink::accent, 0.18);
    // Clear glass is drawn light; on a dark ground it stays a faint veil.
    else if (Look::dark())
        tint = QColor(255, 255, 255, 28);
    paintGlass(painter, shape, kTileRadius, look_, tint, Interactive::Yes, isDown());
    QColor mark = on ? Look::ink(Ink::accent) : Look::ink(Ink::secondary);

    QRectF content = shape.adjusted(kTilePadding, kTilePadding, -kTilePadding, -kTilePadding);
    painter.setFont(symbolFont());
    painter.setPen(mark);
    painter.drawText(QRectF(content.left(), content.top(), kSymbolColumn, content.height()), Qt::AlignCenter,
                     Look::Symbols::glyph(symbol_).value_or(QString()));
    painter.drawText(QRectF(content.right() - 22, content.top(), 22, content.height()), Qt::AlignCenter,
                     Look::Symbols::glyph(on ? "checkmark.circle.fill" : "circle").value_or(QString()));

    QFont titleFont = Look::font(TextStyle::body), subtitleFont = Look::font(TextStyle::callout);
    QFontMetricsF title(titleFont), subtitle(subtitleFont);
    double textLeft = content.left() + kSymbolColumn + kTileSpacing;
    // Leaves room for the symbol on the left and the check mark on the right. In a very narrow
    // tile it stops at zero, and the text is elided to fit.
    double textWidth = std::max(0.0, content.right() - 22 - kTileSpacing - textLeft);
    // Within this function the name hides the block() helper that the preview paints with.
    double block = title.height() + 2 + subtitle.height();
    double top = content.center().y() - block / 2;
    painter.setFont(titleFont);
    painter.setPen(Look::ink(Ink::primary));
    painter.drawText(QRectF(textLeft, top, textWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(Look::text(title_), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(Look::ink(Ink::secondary));
    painter.drawText(QRectF(textLeft, top + title.height() + 2, textWidth, subtitle.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitle.elidedText(Look::text(subtitle_), Qt::ElideRight, textWidth));
    if (hasFocus()) {
        painter.setPen(QPen(Look::ink(Ink::accent, 0.5), 3));
        // The path lies 1.5 inside the widget's edge, half the pen's width, so the ring reaches
        // the edge without being cut. The radius shrinks by the same 1 as the inset to keep the
        // corners parallel.
        painter.drawPath(Look::continuousRect(shape.adjusted(1, 1, -1, -1), kTileRadius - 1));
    }
}

} // namespace Kestrova::UI
