/*
 * Builds and paints the shared onboarding pieces and drives the checklist's animation. TaskList
 * turns its items into row states by position; TaskRow::setState compares old with new, starts the
 * pulse or the burst where something changed, then restyles. Painting stores no animated values:
 * paintEvent works them out from the clock and the recorded start times, and the ticker asks for
 * repaints while moving() holds and the row is visible. The demo window paints its own ground and
 * controls, and its graphics effect then takes the finished picture, content included, and adds
 * the shadow, the rounded cut and the border.
 */
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"

#include "Kestrova/Keys/ShortcutFormat.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Haptics.hpp"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace Kestrova::UI {

namespace OnboardingInk {
// The opacity has to lie from 0 to 1, as fromRgbF asks of every component.
QColor white(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}
// This and the two inks below take the dark palette's value whatever the system's appearance is,
// because the ground behind them is dark.
QColor green(double opacity) {
    return Look::color(SystemColors::Dark::green, opacity);
}
QColor yellow(double opacity) {
    return Look::color(SystemColors::Dark::yellow, opacity);
}
QColor red(double opacity) {
    return Look::color(SystemColors::Dark::red, opacity);
}
} // namespace OnboardingInk

namespace {

using namespace OnboardingInk;

// Used twice, once to measure the caps in restyle() and once to place them in paintEvent(); the
// two must agree, or the caps would drift out of the place kept for them.
constexpr double kKeySpacing = 4;

// Plain text keeps a title or task containing "<" from being read as markup. The colour goes
// through the palette, so recolour() can change it later without touching the font. The label
// belongs to the parent given.
QLabel* label(const std::string& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* shown = new QLabel(Look::text(text), parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, color);
    shown->setPalette(palette);
    return shown;
}

// Starts from the label's own palette, so the other colour roles stay as they were.
void recolour(QLabel& shown, const QColor& color) {
    QPalette palette = shown.palette();
    palette.setColor(QPalette::WindowText, color);
    shown.setPalette(palette);
}

// The step title's 46-point glass tile with its symbol.
class SymbolTile final : public QWidget {
  public:
    // The look is read once here and kept for the tile's life; painting does not ask for it again.
    SymbolTile(std::string symbol, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), look_(currentLook()) {
        setFixedSize(46, 46);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintGlass(painter, QRectF(rect()), 13, look_);
        auto glyph = Look::Symbols::glyph(symbol_);
        // A symbol without a glyph leaves the bare glass tile, which still holds its place in the
        // heading.
        if (!glyph) return;
        painter.setFont(Look::Symbols::font(22, FontWeight::Semibold));
        painter.setPen(white(0.85));
        painter.drawText(rect(), Qt::AlignCenter, *glyph);
    }

  private:
    std::string symbol_;
    GlassLook look_;
};

} // namespace

// StepTitle ------------------------------------------------------------------------------------------

StepTitle::StepTitle(std::string symbol, std::string title, std::string text, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Takes the member, not the parameter: `symbol` was already moved from in the initialiser
    // list.
    column->addWidget(new SymbolTile(symbol_, this), 0, Qt::AlignLeft);
    title_ = label(title, Look::font(Font{30, FontWeight::Bold, FontDesign::Rounded}), white(), this);
    title_->setWordWrap(true);
    column->addWidget(title_);
    text_ = label(text, Look::font(Font{15}), white(0.68), this);
    text_->setWordWrap(true);
    column->addWidget(text_);
}

// ShortcutCaps ---------------------------------------------------------------------------------------

ShortcutCaps::ShortcutCaps(std::string value, bool includeShift, QWidget* parent) : QWidget(parent) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(5);
    setValue(std::move(value), includeShift);
}

// Replaces the caps altogether instead of updating them in place, since a new shortcut may have
// another number of labels. The constructor calls this too, so the row layout must exist first.
void ShortcutCaps::setValue(std::string value, bool includeShift) {
    labels_ = ShortcutFormat::caps(value, includeShift);
    // takeAt hands the layout item over to the caller, and a layout item does not own its widget,
    // so both are deleted here. Deleting the item alone would leave the old caps standing in the
    // view as children outside the layout.
    while (auto* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (auto& cap : labels_)
        row_->addWidget(new KeyCap(cap, this, KeyCap::Scheme::dark), 0, Qt::AlignVCenter);
}

// TaskRow --------------------------------------------------------------------------------------------

TaskRow::TaskRow(State state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), markScale_(0.35, 0.6, state_.done ? 1 : 0.9),
      look_(currentLook()),
      ticker_([this] { update(); }, [this] { return moving(); }, [this] { return isVisible(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    // The left margin is 40: 10 to the edge, 20 for the mark and 10 of gap. paintEvent() centres
    // the mark at x = 20, the middle of that strip, so the two must change together.
    row->setContentsMargins(10 + 20 + 10, 6, 10, 6); // the mark is painted in the first 20 points
    row->setSpacing(10);
    text_ = label(state_.text, Look::font(Font{14}), white(0.6), this);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    // An empty child that draws nothing. It reserves the caps' room in the layout, and its
    // geometry tells paintEvent() where to draw them.
    keys_ = new QWidget(this);
    keys_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(keys_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setMinimumHeight(20 + 2 * 6);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    restyle();
}

// Cancels the pending end of a burst so it does not stay queued for a row that is gone; the weak
// pointers in the callbacks cover a call that still comes.
TaskRow::~TaskRow() {
    if (burstEnd_) burstEnd_->cancel();
}

// The ticker stops for a hidden row, so showing it starts the pulse afresh from its resting
// values.
void TaskRow::showEvent(QShowEvent*) {
    startPulse();
}

// An equal state returns early, so handing the same list over again leaves running animations
// alone. state_ is replaced before the helpers run because they read the new values from it. A
// change of text or keys alone goes straight to restyle() and starts no animation.
void TaskRow::setState(State state) {
    if (state == state_) return;
    auto before = state_;
    state_ = std::move(state);
    if (before.done != state_.done) doneChanged();
    if (before.current != state_.current) startPulse();
    restyle();
}

// Fill, border and caps all measure from pulseStart_, so they breathe in step. They begin at 0.1,
// 0.25 and 1, the same values a current row has without the glow, so starting the pulse makes no
// jump.
void TaskRow::startPulse() {
    glow_ = false;
    if (state_.current) {
        glow_ = true;
        pulseStart_ = Platform::Clock::now();
    }
    ticker_.kick();
    update();
}

// The mark's spring and bounce run in both directions, done or undone; the burst and the haptic
// belong to turning done. The spring is retargeted from wherever it stands, while the bounce is
// replaced so that it starts from 0 again.
void TaskRow::doneChanged() {
    auto now = Platform::Clock::now();
    markScale_.retarget(state_.done ? 1 : 0.9, now);
    bounce_ = Timed(kBounce, Curve::linear, 0);
    bounce_.retarget(1, now);
    // Without this an earlier burst's end would cut a new one short: done at 0 s, undone at 0.3 s
    // and done again at 0.5 s would stop the second burst at 0.8 s, after only 0.3 s.
    if (burstEnd_) burstEnd_->cancel();
    burstEnd_.reset();
    if (!state_.done) {
        armed_ = false;
        burst_ = false;
        // A fresh value instead of a retarget, so an undone burst vanishes at once and does not
        // run backwards.
        burstProgress_ = EaseOut(kBurst, 0);
        ticker_.kick();
        return;
    }
    // armed_ without burst_ is the first state: paintEvent() draws the dots gathered at the centre
    // and the ring at its smallest, with progress 0.
    armed_ = true;
    burst_ = false;
    burstProgress_ = EaseOut(kBurst, 0);
    Platform::haptics().perform(Platform::HapticPattern::levelChange);
    QPointer<TaskRow> self(this);
    // The burst starts from its first state, drawn once, on the next turn.
    Platform::Queue::main()->async([self] {
        // The row may have been deleted, or undone again, before this turn came; in either case
        // nothing starts.
        if (!self || !self->armed_) return;
        self->burst_ = true;
        self->burstProgress_.retarget(1, Platform::Clock::now());
        self->ticker_.kick();
    });
    // The flight takes 0.6 s and this comes at 0.8 s, so the dots have faded fully before they
    // stop being drawn. Until then armed_ keeps moving() true.
    burstEnd_ = Platform::Queue::main()->asyncAfter(Platform::seconds(kBurstEnds), [self] {
        if (!self) return;
        self->armed_ = false;
        self->burst_ = false;
        self->burstProgress_ = EaseOut(kBurst, 0);
        self->update();
    });
    ticker_.kick();
}

// Brings the text, its weight and colour, and the caps' place in line with state_. It touches no
// animation, so it can run at any moment.
void TaskRow::restyle() {
    bool strong = state_.done || state_.current;
    text_->setText(Look::text(state_.text));
    text_->setFont(Look::font(Font{14, strong ? FontWeight::Semibold : FontWeight::Regular}));
    recolour(*text_, white(strong ? 1 : 0.6));
    // The caps are drawn by the row, which scales them; their place keeps their size at rest.
    double width = 0, height = 0;
    // Adds the widths with a gap before every cap but the first, and takes the tallest height. Two
    // caps 20 wide would give 20 + 4 + 20 = 44; no keys give 0 by 0.
    for (auto& key : state_.keys) {
        auto size = KeyCap::sizeFor(key);
        width += size.width() + (width > 0 ? kKeySpacing : 0);
        height = std::max(height, size.height());
    }
    keys_->setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    // A hidden widget takes no room in a layout, so rows that are not current keep no gap for
    // caps.
    keys_->setVisible(showsKeys());
    update();
}

bool TaskRow::showsKeys() const {
    return state_.current && !state_.keys.empty();
}

// The ticker's condition for going on. A current row glows without end, so it keeps ticking for as
// long as it is visible; other rows stop once the spring, the bounce and the burst are over.
bool TaskRow::moving() const {
    auto now = Platform::Clock::now();
    return glow_ || armed_ || !markScale_.settled(now) || !bounce_.settled(now);
}

double TaskRow::keysScale() const {
    if (!showsKeys() || !glow_) return 1;
    Repeating pulse(kPulse, Curve::easeInOut, 1, kKeysGlow, Repeating::Reverses::Yes, pulseStart_);
    return pulse.value(Platform::Clock::now());
}

double TaskRow::markScale() const {
    auto now = Platform::Clock::now();
    // The symbol's bounce: up by about a fifth, a small dip below, and still again.
    double progress = bounce_.value(now), bounce = 1;
    // A sine of one and a half waves under a falling exponential. At a sixth of the way it adds
    // 0.35 × 0.51, so the factor is about 1.18; at half way it is about 0.95; at the end the sine
    // is 0, so it meets the resting 1 without a jump.
    if (progress > 0 && progress < 1)
        bounce += 0.35 * std::exp(-4 * progress) * std::sin(3 * std::numbers::pi * progress);
    return markScale_.value(now) * bounce;
}

QRectF TaskRow::keysFrame() const {
    return QRectF(keys_->geometry());
}

// For a done row this reports the 0.14 that paintEvent() fills with green; for a current row it is
// the accent's opacity. Done is tested first, so it wins if both flags are set.
double TaskRow::fillOpacity() const {
    if (state_.done) return 0.14;
    if (!state_.current) return 0;
    if (!glow_) return 0.1;
    Repeating pulse(kPulse, Curve::easeInOut, 0.1, 0.28, Repeating::Reverses::Yes, pulseStart_);
    return pulse.value(Platform::Clock::now());
}

double TaskRow::borderOpacity() const {
    if (state_.done || !state_.current) return 0;
    if (!glow_) return 0.25;
    Repeating pulse(kPulse, Curve::easeInOut, 0.25, 0.9, Repeating::Reverses::Yes, pulseStart_);
    return pulse.value(Platform::Clock::now());
}

// Draws from back to front: fill, border, burst, mark, caps. The text is a child label, so Qt
// draws it after all of these.
void TaskRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto now = Platform::Clock::now();
    QRectF shape(rect());
    auto path = Look::continuousRect(shape, 10);
    if (state_.done)
        painter.fillPath(path, green(0.14));
    else if (double fill = fillOpacity(); fill > 0)
        painter.fillPath(path, Look::ink(Ink::accent, fill));
    if (double border = borderOpacity(); border > 0)
        Look::strokeInside(painter, shape, 10, Look::ink(Ink::accent, border), 1.5);

    QPointF centre(10 + 10, shape.height() / 2);
    // The burst: ten dots flying out and a ring growing, both fading.
    double progress = burst_ ? burstProgress_.value(now) : 0;
    if (armed_) {
        // As progress goes from 0 to 1, the dots travel 20 points out and shrink from radius 2 to
        // 0.6, the ring grows from 9 × 0.8 = 7.2 to 9 × 2.4 = 21.6, and everything fades to
        // nothing.
        double fade = 1 - progress;
        for (int index = 0; index < 10; ++index) {
            double angle = 2 * std::numbers::pi * index / 10;
            QPointF at =
                centre + QPointF(kBurstReach * std::cos(angle), kBurstReach * std::sin(angle)) * progress;
            double radius = 2 * (1 - 0.7 * progress);
            painter.setPen(Qt::NoPen);
            painter.setBrush(index % 2 ? yellow(fade) : green(fade));
            painter.drawEllipse(at, radius, radius);
        }
        double ring = 9 * (0.8 + (2.4 - 0.8) * progress);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(green(0.7 * 0.9 * fade), 2));
        painter.drawEllipse(centre, ring, ring);
    }
    // The mark.
    double scale = markScale();
    auto glyph = Look::Symbols::glyph(state_.done ? "checkmark.circle.fill" : "circle");
    if (glyph) {
        painter.save();
        // With the origin moved to the mark's centre, the scale grows it in place; scaling about
        // the row's corner would also shift it.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.setFont(Look::Symbols::font(17));
        painter.setPen(state_.done ? green() : white(0.35));
        painter.drawText(QRectF(-10, -10, 20, 20), Qt::AlignCenter, *glyph);
        painter.restore();
    }
    // The key caps, breathing with the glow about their centre.
    if (showsKeys()) {
        QRectF group = keysFrame();
        double grow = keysScale();
        painter.save();
        // Moves the group's centre to the origin, scales, and moves back, so the caps swell evenly
        // about their middle. The layout does not take part, so the text beside them stays still.
        painter.translate(group.center());
        painter.scale(grow, grow);
        painter.translate(-group.center());
        double x = group.left();
        for (auto& key : state_.keys) {
            auto size = KeyCap::sizeFor(key);
            KeyCap::paint(painter, QRectF(QPointF(x, group.center().y() - size.height() / 2), size), key,
                          KeyCap::Scheme::dark, look_);
            x += size.width() + kKeySpacing;
        }
        painter.restore();
    }
    // Restarts the ticker from painting itself, so a row repainted in the middle of an animation
    // goes on even if its ticks had stopped.
    if (moving()) ticker_.kick();
}

// TaskList -------------------------------------------------------------------------------------------

TaskList::TaskList(std::vector<Item> items, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addStretch(1); // rows stand at their own height from the top
    // Comes after the stretch is added, because setItems() inserts rows in front of it.
    setItems(std::move(items));
}

// Reuses the row at each position, drops surplus rows from the end and adds missing ones. The cast
// relies on the constructor having installed a QVBoxLayout.
void TaskList::setItems(std::vector<Item> items) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (rows_.size() > items.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    bool currentGiven = false;
    for (size_t index = 0; index < items.size(); ++index) {
        auto& item = items[index];
        // With items done, open, done, open, the second becomes current: it is the first that is
        // not done, and currentGiven then keeps the fourth from being chosen.
        bool current = !item.done && !currentGiven;
        currentGiven = currentGiven || current;
        TaskRow::State state{item.done, item.text, current, item.keys};
        if (index < rows_.size()) {
            rows_[index]->setState(std::move(state));
            continue;
        }
        auto* row = new TaskRow(std::move(state), this);
        // The number of rows so far is the index just past the last row and just before the
        // stretch: with three rows the new one goes in at 3 and the stretch moves to 4.
        column->insertWidget(static_cast<int>(rows_.size()), row);
        rows_.push_back(row);
    }
}

// DemoWindow -----------------------------------------------------------------------------------------

namespace {

// A box blur of the alpha channel, `radius` pixels either side, along rows or columns.
void boxBlur(QImage& image, int radius, bool rows) {
    // Slides a window sum along a line, so the cost does not grow with the radius. Byte 3 of a
    // pixel is alpha in a little-endian 32-bit ARGB image; the colour bytes stay as they are,
    // which suits an image that is black throughout.
    int width = image.width(), height = image.height();
    int lines = rows ? height : width, length = rows ? width : height;
    std::vector<int> line(static_cast<size_t>(length));
    auto at = [&](int lineIndex, int position) -> uchar& {
        int x = rows ? position : lineIndex, y = rows ? lineIndex : position;
        return image.scanLine(y)[x * 4 + 3];
    };
    int span = 2 * radius + 1;
    for (int lineIndex = 0; lineIndex < lines; ++lineIndex) {
        // A copy of the line, because the results are written back over the pixels that the window
        // still has to read.
        for (int position = 0; position < length; ++position)
            line[static_cast<size_t>(position)] = at(lineIndex, position);
        int sum = 0;
        for (int position = -radius; position <= radius; ++position)
            if (position >= 0 && position < length) sum += line[static_cast<size_t>(position)];
        for (int position = 0; position < length; ++position) {
            at(lineIndex, position) = static_cast<uchar>(sum / span);
            int leaving = position - radius, entering = position + radius + 1;
            if (leaving >= 0) sum -= line[static_cast<size_t>(leaving)];
            if (entering < length) sum += line[static_cast<size_t>(entering)];
        }
    }
}

// The demo window on its ground: its shadow, then the window with everything in it cut to the
// rounded shape with smooth edges (a widget's mask cuts whole pixels), then its border over the
// content. One effect draws all three, so nothing inside is drawn through a second effect.
class WindowShape final : public QGraphicsEffect {
  public:
    static constexpr double kShadowRadius = 30, kShadowOffset = 14, kShadowOpacity = 0.45;
    using QGraphicsEffect::QGraphicsEffect;

    QRectF boundingRectFor(const QRectF& rect) const override {
        // Tells Qt how far the effect draws beyond the window, or the shadow would be clipped. A
        // 640 × 392 window gets 30 left, right and above and 44 below: 700 × 466.
        return rect.adjusted(-kShadowRadius, -kShadowRadius, kShadowRadius, kShadowRadius + kShadowOffset);
    }

  protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        // With no picture of the window there is nothing to frame, so the shadow is left out as
        // well.
        if (source.isNull()) return;
        QTransform world = painter->worldTransform();
        QRectF shape = world.mapRect(QRectF(0, 0, DemoWindow::kWidth, DemoWindow::kHeight));
        // The square root of the determinant is the length scale: a doubling has determinant 4 and
        // gives 2, so the corner radius goes from 14 to 28.
        double scale = std::sqrt(std::abs(world.determinant()));
        double radius = DemoWindow::kRadius * scale;
        auto path = Look::continuousRect(shape, radius);
        painter->save();
        // The source and `shape` are already in device coordinates; leaving the world transform on
        // would apply it twice. The restore() at the end gives the painter back as it came.
        painter->setWorldTransform(QTransform());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        const QImage& shadow = shadowFor(shape.size(), scale, ratio);
        double reach = kShadowRadius * scale;
        // The shadow image has a margin of `reach` around the shape, so it starts that far up and
        // left; the offset then lowers it by 14 points at scale 1.
        painter->drawImage(shape.topLeft() + QPointF(-reach, -reach + kShadowOffset * scale), shadow);

        // The shape's coverage, smooth at its edge, keeps as much of each pixel as it covers; a
        // fill in that mode alone would leave the pixels beyond the shape untouched.
        QImage shapeMask(source.size(), QImage::Format_ARGB32_Premultiplied);
        shapeMask.setDevicePixelRatio(source.devicePixelRatio());
        shapeMask.fill(Qt::transparent);
        QPainter masking(&shapeMask);
        masking.setRenderHint(QPainter::Antialiasing);
        // The path is in device coordinates and the mask starts at the source's own corner, so the
        // offset is taken off. The painter has to end before the mask is drawn from.
        masking.fillPath(path.translated(-QPointF(offset)), Qt::black);
        masking.end();
        QImage cut(source.size(), QImage::Format_ARGB32_Premultiplied);
        cut.setDevicePixelRatio(source.devicePixelRatio());
        cut.fill(Qt::transparent);
        QPainter cutter(&cut);
        cutter.drawPixmap(0, 0, source);
        cutter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        cutter.drawImage(0, 0, shapeMask);
        cutter.end();
        painter->drawImage(offset, cut);

        Look::strokeInside(*painter, shape, radius, OnboardingInk::white(0.1), scale);
        painter->restore();
    }

  private:
    // Black at the shadow's opacity in the window's shape, blurred out to the shadow's radius.
    const QImage& shadowFor(QSizeF size, double scale, double ratio) {
        // Blurring is slow and the window rarely changes size, so the image is kept until the size
        // or the pixel ratio differs. The reference returned stays good until the next rebuild.
        if (shadow_.isNull() || shadowSize_ != size || shadowRatio_ != ratio) {
            double reach = kShadowRadius * scale;
            QSizeF whole = size + QSizeF(2 * reach, 2 * reach);
            QImage image(QSize(static_cast<int>(std::ceil(whole.width() * ratio)),
                               static_cast<int>(std::ceil(whole.height() * ratio))),
                         QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The image still has ratio 1 while it is drawn and blurred, so the scaling is done by
            // hand and the blur works on real pixels; the ratio is set at the end so it draws at
            // its logical size.
            painter.scale(ratio, ratio);
            painter.fillPath(
                Look::continuousRect(QRectF(QPointF(reach, reach), size), DemoWindow::kRadius * scale),
                QColor::fromRgbF(0, 0, 0, static_cast<float>(kShadowOpacity)));
            painter.end();
            // Three boxes make a bell: the shadow fades out over its radius.
            int box = std::max(1, static_cast<int>(std::lround(reach * ratio / 3 / 2)));
            // At scale 1 and ratio 1 the box is 30 / 6 = 5 pixels either side. Three passes reach
            // 15 pixels, so the edge fades from 15 inside the shape to 15 outside, well within the
            // 30-pixel margin.
            for (int pass = 0; pass < 3; ++pass) {
                boxBlur(image, box, true);
                boxBlur(image, box, false);
            }
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            shadow_ = std::move(image);
            shadowSize_ = size;
            shadowRatio_ = ratio;
        }
        return shadow_;
    }

    QImage shadow_;
    QSizeF shadowSize_;
    double shadowRatio_ = 0;
};

} // namespace

DemoWindow::DemoWindow(std::string title, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), content_(content) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // The content may be null, which leaves an empty window. Otherwise it becomes a child, owned
    // by this view, and fills what lies below the title bar and hairline: from y = 39, 353 high.
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(0, kTitleBar + 1, kWidth, kHeight - kTitleBar - 1);
    }
    setGraphicsEffect(new WindowShape(this));
}

void DemoWindow::resizeEvent(QResizeEvent*) {
    if (content_) content_->setGeometry(0, kTitleBar + 1, kWidth, kHeight - kTitleBar - 1);
}

void DemoWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(0, 0, kWidth, kHeight);
    auto path = Look::continuousRect(shape, kRadius);
    painter.fillPath(path, QColor::fromRgbF(0.115f, 0.115f, 0.115f, 1));
    painter.setClipPath(path);
    // The window buttons: red, yellow, green, 11 points, 7 apart, 14 in from the edge.
    QColor buttons[] = {red(0.85), yellow(0.85), green(0.85)};
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < 3; ++index) {
        painter.setBrush(buttons[index]);
        // The three circles start at x = 14, 32 and 50, and at y = (38 − 11) / 2 = 13.5, so they
        // sit in the middle of the title bar.
        painter.drawEllipse(QRectF(14 + index * (11 + 7), (kTitleBar - 11) / 2.0, 11, 11));
    }
    painter.setFont(Look::font(Font{12, FontWeight::Semibold}));
    painter.setPen(white(0.55));
    // Centred over the whole width, not over the room the buttons leave, so the title stands in
    // the window's middle.
    painter.drawText(QRectF(0, 0, kWidth, kTitleBar), Qt::AlignCenter, Look::text(title_));
    painter.fillRect(QRectF(0, kTitleBar, kWidth, 1), white(0.08));
    // The shape's smooth cut, the shadow and the border over the content are the effect's.
}

} // namespace Kestrova::UI
