/*
 * Paints the island from an IslandModel and animates it between the model's states. A model
 * notification lands in modelChanged(), which gives the springs and fades new targets and starts
 * the ticker; while something moves, repaints follow, and paintEvent() samples the animations at
 * the current time, fills the shape and draws the content clipped to it. The content is laid out
 * at the model's target sizes, not the animated ones, so text does not shift while the shape
 * springs around it.
 */
#include "Kestrova/UI/IslandView.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/ModeBadge.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Kestrova::UI {

namespace {

constexpr size_t kShownKeys = 6;

QColor white(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

// Rounded up to whole units, so that a box sized from the result is not narrower than the text's
// advance.
double textWidth(const QString& text, const QFont& font) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// Draws one line of text vertically centred on `middle`, from `left`; answers its width.
double drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double left,
                double middle) {
    QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // The baseline sits below the middle by half of what the ascent exceeds the descent: with
    // ascent 12 and descent 4 it is 4 below, and the line spans from 8 above the middle to 8
    // below.
    double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(left, baseline), text);
    return textWidth(text, font);
}

double targetRadius(const IslandModel& model) {
    // An expanded island 40 high gets radius 20, one 60 high gets 24.
    return model.expanded() ? std::min(model.height() / 2, IslandView::kExpandedRadius) : IslandView::kCollapsedRadius;
}

// With a notch the shape stays opaque even when the model is not visible; without one it fades
// away.
double targetOpacity(const IslandModel& model) {
    return model.visible() || model.hasNotch() ? 1 : 0;
}

// Keeps the newest keys: of eight, the first two are dropped. The size test matters, since
// stepping back six from the end of a shorter list would go before its beginning.
std::vector<std::string> lastKeys(const std::vector<std::string>& keys) {
    auto first = keys.size() > kShownKeys ? keys.end() - kShownKeys : keys.begin();
    return {first, keys.end()};
}

} // namespace

QPainterPath islandShape(QRectF rect, double bottomRadius) {
    // A shape 200 wide and 32 high asked for radius 24 gets 16, so the corner arcs do not reach
    // above its middle.
    double r = std::min({bottomRadius, rect.height() / 2, rect.width() / 2});
    QPainterPath path;
    path.moveTo(rect.left(), rect.top());
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.bottom() - r);
    // Qt's angles run counter-clockwise in a downward-growing space: the lower corners sweep
    // from the side down to the bottom edge.
    path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.left() + r, rect.bottom());
    // This arc goes on from the bottom edge to the left side and ends r above the bottom; closing
    // the path then draws the left edge up to the start.
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
    path.closeSubpath();
    return path;
}

QSizeF IslandKey::size() const {
    auto font = label ? Look::font({11 * scale, FontWeight::Semibold})
                      : Look::font({12 * scale, FontWeight::Semibold, FontDesign::Monospaced});
    double inset = (label ? 7 : 4) * scale;
    // Narrow text still gets a body 17 wide: at scale 1 a slim letter makes a cap of 17 + 8 = 25,
    // and a short label one of 17 + 14 = 31.
    double width = std::max(textWidth(text, font), 17 * scale) + 2 * inset;
    return {width, QFontMetricsF(font).height() + 4 * scale};
}

void IslandKey::paint(QPainter& painter, QPointF origin) const {
    // The same font choice as in size(), which measures the cap; change both together or the text
    // no longer fits it.
    auto font = label ? Look::font({11 * scale, FontWeight::Semibold})
                      : Look::font({12 * scale, FontWeight::Semibold, FontDesign::Monospaced});
    QRectF cap(origin, size());
    painter.fillPath(Look::continuousRect(cap, 5 * scale), white(0.18));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(cap, Qt::AlignCenter, text);
}

// The animations start at the model's present values, so the first paint shows the island at rest.
// Their initial values read model_, which therefore has to stay declared before them.
IslandView::IslandView(std::shared_ptr<IslandModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), width_(kSpringResponse, kSpringDamping, model_->width()),
      height_(kSpringResponse, kSpringDamping, model_->height()),
      radius_(kSpringResponse, kSpringDamping, targetRadius(*model_)),
      content_(kContentFade, model_->expanded()), opacity_(kVisibilityFade, targetOpacity(*model_)),
      keys_(kKeysFade, 1), shownKeys_(lastKeys(model_->keys())),
      ticker_([this] { update(); }, [this] { return animating(); }, [this] { return isVisible(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    token_ = model_->observe([this] { modelChanged(); });
}

IslandView::~IslandView() {
    // The callback holds a bare `this` and the model is shared, so the model may outlive the view;
    // a later change would then call into a destroyed widget.
    model_->removeObserver(token_);
}

void IslandView::modelChanged() {
    // One instant for all animations, so that they start together.
    auto now = Platform::Clock::now();
    const auto& model = *model_;
    width_.retarget(model.width(), now);
    height_.retarget(model.height(), now);
    radius_.retarget(targetRadius(model), now);
    content_.retarget(model.expanded() ? 1 : 0, now);
    opacity_.retarget(targetOpacity(model), now);
    auto keys = lastKeys(model.keys());
    // Compared after the cut to six, so a model change that leaves the drawn keys alone does not
    // restart their fade.
    if (keys != shownKeys_) {
        shownKeys_ = std::move(keys);
        // Starts over from 0, because the old fade is at 1 or heading there and a new target of 1
        // alone would show no fade.
        keys_ = EaseOut(kKeysFade, 0);
        keys_.retarget(1, now);
    }
    // Needed for a change that moves no animation, such as a new status text.
    update();
    keepTicking();
}

bool IslandView::animating() const {
    auto now = Platform::Clock::now();
    // The ticker asks this whether to go on. A newly added animation must be listed here, or it
    // may stop before it has settled.
    return !width_.settled(now) || !height_.settled(now) || !radius_.settled(now) || !content_.settled(now) ||
           !opacity_.settled(now) || !keys_.settled(now);
}

// Repaints at the display's rate while something moves and the island is on screen.
void IslandView::keepTicking() {
    ticker_.kick();
}

void IslandView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A change made while the view was hidden may still be moving, and the ticker runs only for a
    // visible view.
    ticker_.kick();
}

QRectF IslandView::shapeRect() const {
    auto now = Platform::Clock::now();
    // With damping below 1 a spring can swing past its target, so a size heading for a small value
    // could dip below zero.
    double w = std::max(0.0, width_.value(now)), h = std::max(0.0, height_.value(now));
    return {(width() - w) / 2, 0, w, h};
}

double IslandView::bottomRadius() const {
    return std::max(0.0, radius_.value(Platform::Clock::now()));
}

void IslandView::paintEvent(QPaintEvent*) {
    auto now = Platform::Clock::now();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(opacity_.value(now), 0.0, 1.0));
    auto shape = islandShape(shapeRect(), bottomRadius());
    painter.fillPath(shape, Qt::black);
    double content = std::clamp(content_.value(now), 0.0, 1.0);
    // Collapsed, the island is only its black shape.
    if (content <= 0) return;
    // While the shape is still growing, content laid out at the target size would otherwise spill
    // over its edges.
    painter.setClipPath(shape);
    paintContent(painter, content);
}

// Laid out at the controller's sizes, centred like the shape; the shape springs around it.
void IslandView::paintContent(QPainter& painter, double opacity) {
    const auto& model = *model_;
    // setOpacity() replaces the painter's value, so the two fades are multiplied here: half in and
    // half visible gives 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    double left = (width() - model.width()) / 2;
    paintTopRow(painter, left);
    // With notch height 32 and scale 1 the search line starts at 32 and the hint at 66, or at 32
    // when there is no search line.
    double rowTop = model.notchHeight();
    if (model.text()) {
        paintSearchLine(painter, left, rowTop);
        rowTop += 34 * model.scale();
    }
    if (model.hint()) paintHintLine(painter, left, rowTop);
}

void IslandView::paintTopRow(QPainter& painter, double left) {
    const auto& model = *model_;
    double s = model.scale(), middle = model.notchHeight() / 2;
    auto kind = HUDKind::of(model.mode());

    double x = left + 12;
    paintModeBadge(painter, kind, {x, middle - 11 * s}, 22 * s);
    if (!model.compact())
        drawLine(painter, Look::text(kind.name), Look::font({12 * s, FontWeight::Semibold}), Qt::white,
                 x + 22 * s + 7 * s, middle);

    // The outer end of the right wing less an unscaled margin of 12: wings of 100 and a notch of
    // 180 put it 368 from `left`.
    double right = left + 2 * model.wing() + model.notchWidth() - 12;
    // Pending keys take the right wing before a status does. The stored copy is drawn, as it is
    // the one the fade belongs to.
    if (!shownKeys_.empty()) {
        std::vector<IslandKey> caps;
        double total = 0;
        // The caps are measured first because the row is aligned to the right and its start
        // depends on the total width.
        for (const auto& key : shownKeys_) {
            caps.push_back({Look::text(key), s, false});
            total += caps.back().size().width();
        }
        // Gaps lie only between caps: three caps of 25 at scale 1 take 75 + 8 = 83. The list is
        // not empty here, so the subtraction cannot wrap.
        total += 4 * s * static_cast<double>(caps.size() - 1);
        double keysOpacity = painter.opacity();
        painter.setOpacity(keysOpacity * std::clamp(keys_.value(Platform::Clock::now()), 0.0, 1.0));
        double capX = right - total;
        for (const auto& cap : caps) {
            auto size = cap.size();
            cap.paint(painter, {capX, middle - size.height() / 2});
            capX += size.width() + 4 * s;
        }
        painter.setOpacity(keysOpacity);
        return;
    }
    if (model.status() && !model.secondRow()) {
        auto font = Look::font({12 * s, FontWeight::Medium});
        auto status = Look::text(*model.status());
        drawLine(painter, status, font, white(0.75), right - textWidth(status, font), middle);
    }
}

// The caller must have checked that the model has a text, which is dereferenced below. The row is
// 34 high at scale 1, hence the middle at 17.
void IslandView::paintSearchLine(QPainter& painter, double left, double top) {
    const auto& model = *model_;
    double s = model.scale(), middle = top + 17 * s;
    double x = left + 16, right = left + model.width() - 16;
    if (model.mode() == "CLICK") {
        // Without a glyph for the symbol, the text simply starts at the margin.
        if (auto glyph = Look::Symbols::glyph("magnifyingglass")) {
            auto font = Look::Symbols::font(12 * s);
            x += drawLine(painter, *glyph, font, white(0.6), x, middle) + 8 * s;
        }
    }
    auto font = Look::font({13.5 * s, FontWeight::Medium, FontDesign::Monospaced});
    const auto& text = *model.text();
    // Both branches move x past what they drew, so the cursor bar below follows the placeholder as
    // well as typed text.
    if (text.empty())
        x += drawLine(painter, "Type to search", font, white(0.45), x, middle);
    else
        x += drawLine(painter, Look::text(text), font, Qt::white, x, middle);
    painter.fillRect(QRectF(x, middle - 7.5 * s, 1.5, 15 * s), white(0.85));

    // Only a missing count leaves the capsule out; a count of zero is drawn as "0".
    if (!model.matchCount()) return;
    auto countFont = Look::font({11 * s, FontWeight::Bold, FontDesign::Rounded});
    auto count = QString::asprintf("%lld", static_cast<long long>(*model.matchCount()));
    double capsuleWidth = textWidth(count, countFont) + 14 * s;
    double capsuleHeight = QFontMetricsF(countFont).height() + 4 * s;
    QRectF capsule(right - capsuleWidth, middle - capsuleHeight / 2, capsuleWidth, capsuleHeight);
    QPainterPath path;
    path.addRoundedRect(capsule, capsuleHeight / 2, capsuleHeight / 2);
    painter.fillPath(path, white(0.18));
    painter.setFont(countFont);
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, count);
}

void IslandView::paintHintLine(QPainter& painter, double left, double top) {
    const auto& model = *model_;
    double s = model.scale(), middle = top + 17 * s;
    // Drawn as a label, so it takes the wider inset and the proportional font, unlike the pending
    // keys.
    IslandKey esc{"esc", s, true};
    auto size = esc.size();
    double x = left + 14;
    esc.paint(painter, {x, middle - size.height() / 2});
    x += size.width() + 8 * s;
    drawLine(painter, Look::text(*model.hint()), Look::font({12.5 * s, FontWeight::Medium}), white(0.85), x, middle);
}

} // namespace Kestrova::UI
