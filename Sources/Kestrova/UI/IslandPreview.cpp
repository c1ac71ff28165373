/*
 * Draws a looping picture of where and how the current mode is shown, in a notch island or in the
 * menu bar icon. The wall clock alone picks the moment (scene, mode and keys). look() notices a
 * new one, keeps the old as the frame leaving and starts a spring, and paintEvent() cross-fades
 * the two from cached pictures. frame() composes each picture back to front, and still() runs the
 * same path into an image without a widget. The glyph at the end paints the menu bar icon, both
 * inside the preview's pill and as a widget of its own.
 */
#include "Kestrova/UI/IslandPreview.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Indicator/MenuBarIcon.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/UI/IslandView.hpp"
#include "Kestrova/UI/HiddenAccessible.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/ModeBadge.hpp"
#include "Kestrova/UI/Render.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Kestrova::UI {

namespace {

using namespace std::chrono_literals;

// 1 January 2001, 00:00 UTC, from which the tick counts.
constexpr auto kReferenceDate = std::chrono::sys_seconds(978307200s);
// A mode lasts 1.3 s and a scene four ticks, 5.2 s. Five modes against four ticks per scene means
// each scene starts on a different mode than the one before.
constexpr long long kTickMilliseconds = 1300, kTicksPerScene = 4;

// The notch is as tall as the menu bar strip, so its lower edge meets the strip's.
constexpr double kMenuBarHeight = 26, kNotchWidth = 92, kNotchHeight = 26, kNotchRadius = 8;

// Integer division rounding down and the remainder that goes with it (never negative for a
// positive divisor), so a clock before the reference date still reads a valid index.
long long floorDivide(long long value, long long divisor) {
    long long quotient = value / divisor;
    // C++ division truncates toward zero: -1 / 1300 gives 0 with a remainder, and as the signs
    // differ the answer becomes -1. An exact division needs no correction.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}
long long euclideanRemainder(long long value, long long divisor) {
    // The sign of % follows the dividend: -1 % 5 is -1, which becomes 4, the last index of a list
    // of five.
    long long remainder = value % divisor;
    return remainder < 0 ? remainder + std::abs(divisor) : remainder;
}

QColor white(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

double textWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

// One line of text from `left`, centred on `middle`; answers its width.
double drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double left,
                double middle) {
    QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // drawText takes the baseline, not the centre. With an ascent of 12 and a descent of 4 the
    // baseline goes 4 below the middle, leaving 8 on either side of it.
    painter.drawText(QPointF(left, middle + (metrics.ascent() - metrics.descent()) / 2), text);
    // The advance is what callers add to their x to place the next item, so drawing and layout use
    // the same metrics.
    return metrics.horizontalAdvance(text);
}

QString symbol(std::string_view name) {
    // A name without a glyph becomes an empty string: it draws nothing and has no width, but the
    // callers' spacing around it stays.
    return Look::Symbols::glyph(name).value_or(QString());
}

// Symbols stand as tall as the letters of the text beside them.
QFont symbolFont(double textSize) {
    return Look::Symbols::font(textSize + 2);
}

std::string_view captionText(const IslandPreview::Fields& fields, IslandPreview::Scene scene) {
    // Tested before the placement, so a hidden mode reads the same under all three placements.
    if (!fields.visible) return "The mode is not shown";
    switch (fields.placement) {
    case IndicatorPlacement::Notch:
        return "Always in the notch \u00B7 on Macs without one at the top center";
    case IndicatorPlacement::MenuBar:
        return "Always in Kestrova\u2019s menu bar icon";
    case IndicatorPlacement::Auto:
        break;
    }
    // Only the automatic placement gets here; its caption changes with the scene.
    return scene == IslandPreview::Scene::notchDisplay
               ? "Display with a notch \u00B7 shown in the notch"
               : "Display without a notch \u00B7 shown in the menu bar icon";
}

std::string_view captionSymbol(const IslandPreview::Fields& fields, IslandPreview::Scene scene) {
    switch (fields.placement) {
    case IndicatorPlacement::Notch:
        return "rectangle.topthird.inset.filled";
    case IndicatorPlacement::MenuBar:
        // Being hidden changes the symbol for this placement alone. Under the automatic one the
        // symbol goes on following the scene, even though the text then stays the same.
        return fields.visible ? "menubar.rectangle" : "rectangle.topthird.inset.filled";
    case IndicatorPlacement::Auto:
        break;
    }
    return scene == IslandPreview::Scene::notchDisplay ? "laptopcomputer" : "display";
}

void paintCaption(QPainter& painter, const QRectF& bounds, const IslandPreview::Caption& caption) {
    constexpr double kSize = 11, kSpacing = 6, kDot = 5, kDotSpacing = 4;
    auto font = Look::font({kSize, FontWeight::Medium});
    auto glyphFont = symbolFont(kSize);
    auto text = Look::text(caption.text);
    auto glyph = symbol(caption.symbol);
    // Two dots take 4 + 6 + 2 × 5 + 1 × 4 = 24 points. The empty case is split off because size()
    // is unsigned and size() - 1 would wrap to a huge number.
    double dots = caption.dots.empty() ? 0
                                       : 4 + kSpacing + double(caption.dots.size()) * kDot +
                                             double(caption.dots.size() - 1) * kDotSpacing;
    double content = textWidth(glyph, glyphFont) + kSpacing + textWidth(text, font) + dots;
    double height = std::ceil(QFontMetricsF(font).height()) + 10;
    // The capsule sits 10 points from the left and bottom edges and has 10 points of padding at
    // each end, hence content + 20.
    QRectF capsule(bounds.left() + 10, bounds.bottom() - 10 - height, content + 20, height);
    painter.fillPath(Look::continuousRect(capsule, height / 2), QColor::fromRgbF(0, 0, 0, 0.3f));
    double middle = capsule.center().y(), x = capsule.left() + 10;
    x += drawLine(painter, glyph, glyphFont, white(0.9), x, middle) + kSpacing;
    x += drawLine(painter, text, font, white(0.9), x, middle);
    if (caption.dots.empty()) return;
    // The same gap that the width above counted ahead of the dots; change both together or the
    // dots leave the capsule's padding.
    x += kSpacing + 4;
    for (bool bright : caption.dots) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(bright ? 0.9 : 0.3));
        painter.drawEllipse(QRectF(x, middle - kDot / 2, kDot, kDot));
        x += kDot + kDotSpacing;
    }
}

// Nothing of the preview reaches assistive tools: it only pictures what the rows below it set.
QAccessibleInterface* hiddenPreview(const QString&, QObject* object) {
    // Qt offers the factory other objects too; a null answer leaves those to the remaining
    // factories.
    if (auto* preview = dynamic_cast<IslandPreview*>(object)) return new HiddenAccessible(preview);
    return nullptr;
}

} // namespace

const std::vector<IslandPreview::Sample>& IslandPreview::modes() {
    // The order here is the order of play. Empty keys mean the mode is shown without key caps.
    static const std::vector<Sample> list = {
        {"NORMAL", "d2w"}, {"VISUAL", "3j"}, {"INSERT", ""}, {"CLICK", "sa"}, {"SCROLL", ""}};
    return list;
}

// The list is never empty, which moment() relies on when it divides by its size. Two entries make
// the preview alternate and give the caption its dots.
std::vector<IslandPreview::Scene> IslandPreview::scenes(IndicatorPlacement placement) {
    switch (placement) {
    case IndicatorPlacement::Notch:
        return {Scene::notchDisplay};
    case IndicatorPlacement::MenuBar:
        return {Scene::plainDisplay};
    case IndicatorPlacement::Auto:
        break;
    }
    return {Scene::notchDisplay, Scene::plainDisplay};
}

long long IslandPreview::tick(Platform::WallClock::time_point time) {
    // Rounded down, like the division after it, so ticks before the reference date are as long as
    // those after. 3 s after the date is 3000 / 1300, tick 2.
    auto since = std::chrono::floor<std::chrono::milliseconds>(time - kReferenceDate);
    return floorDivide(since.count(), kTickMilliseconds);
}

// Depends on nothing but the fields and the time, so a late or missed timer call cannot put the
// sequence out of step. Under the automatic placement, tick 8 gives scene 8 / 4 = 2, which wraps
// to 0, the notch, and mode 8 % 5 = 3, CLICK with "sa".
IslandPreview::Moment IslandPreview::moment(const Fields& fields, Platform::WallClock::time_point time) {
    auto count = tick(time);
    auto list = scenes(fields.placement);
    auto scene = list[static_cast<size_t>(
        euclideanRemainder(floorDivide(count, kTicksPerScene), static_cast<long long>(list.size())))];
    auto sample =
        modes()[static_cast<size_t>(euclideanRemainder(count, static_cast<long long>(modes().size())))];
    return {scene, std::string(sample.mode), fields.showKeys ? std::string(sample.keys) : std::string()};
}

// frame() uses this answer to choose between the menu bar pill and the island, so a visible mode
// appears in exactly one of them.
bool IslandPreview::showsInMenuBar(const Fields& fields, Scene scene) {
    if (!fields.visible) return false;
    return fields.placement == IndicatorPlacement::MenuBar ||
           (fields.placement == IndicatorPlacement::Auto && scene == Scene::plainDisplay);
}

IslandPreview::Caption IslandPreview::caption(const Fields& fields, Scene scene) {
    Caption caption{std::string(captionText(fields, scene)), std::string(captionSymbol(fields, scene)), {}};
    auto list = scenes(fields.placement);
    // A single scene has nothing to count, so it gets no dots. With two, the second scene gives
    // false, true: the right dot is bright.
    if (list.size() > 1)
        for (auto each : list)
            caption.dots.push_back(each == scene);
    return caption;
}

IslandPreview::IslandMeasures IslandPreview::islandMeasures(const Fields& fields, bool notch) {
    double s = fields.scale;
    // Only the height has a floor: at scale 0.8 it would be 24 and is raised to 26, so the island
    // is never shorter than the notch painted under it. The notch width is not scaled, as the
    // painted notch is not either.
    return {(fields.compact ? 52 : 104) * s, notch ? kNotchWidth : 12, std::max(30 * s, 26.0), 12 * s};
}

void IslandPreview::menuBarStrip(QPainter& painter, const QRectF& bounds,
                                 std::optional<std::string_view> mode, std::string_view keys) {
    // Without a mode the icon is still drawn, in its plain form, with neither a visible pill nor
    // keys.
    constexpr double kSpacing = 14, kPadding = 14, kTextSize = 12;
    painter.save();
    QRectF strip(bounds.left(), bounds.top(), bounds.width(), kMenuBarHeight);
    painter.fillRect(strip, QColor::fromRgbF(0, 0, 0, 0.18f));
    double middle = strip.center().y();
    auto regular = Look::font({kTextSize});
    auto ink = white(0.9);

    double x = strip.left() + kPadding;
    x += drawLine(painter, symbol("apple.logo"), symbolFont(kTextSize), ink, x, middle) + kSpacing;
    x += drawLine(painter, "Notes", Look::font({kTextSize, FontWeight::Semibold}), ink, x, middle) + kSpacing;
    for (auto* item : {"File", "Edit", "Format"})
        x += drawLine(painter, item, regular, ink, x, middle) + kSpacing;

    // From the right edge back: the clock, the battery, the Wi-Fi, then the indicator's pill.
    double right = strip.right() - kPadding;
    // Moves the right edge back by the text's width before drawing, then by the gap. The first
    // call therefore lands furthest right, and the order of the calls is the order from the right.
    auto trailing = [&](const QString& text, const QFont& font) {
        right -= textWidth(text, font);
        drawLine(painter, text, font, ink, right, middle);
        right -= kSpacing;
    };
    trailing("Sat 16:08", regular);
    trailing(symbol("battery.75percent"), symbolFont(kTextSize));
    trailing(symbol("wifi"), symbolFont(kTextSize));

    constexpr double kGlyphWidth = 17, kGlyphHeight = 15, kPillHeight = 20, kPillPadding = 5,
                     kPillSpacing = 5;
    auto keysFont = Look::font({11, FontWeight::Medium, FontDesign::Monospaced});
    auto keysText = Look::text(keys);
    // Keys without a mode are left out here; in that case they belong to the island, if they are
    // shown at all.
    bool showKeys = mode && !keys.empty();
    // With no keys the pill is 2 × 5 + 17 = 27 points wide; keys add their text and one gap, and
    // stand to the left of the glyph.
    double width =
        kPillPadding * 2 + kGlyphWidth + (showKeys ? textWidth(keysText, keysFont) + kPillSpacing : 0);
    QRectF pill(right - width, middle - kPillHeight / 2, width, kPillHeight);
    painter.fillPath(Look::continuousRect(pill, 5), white(mode ? 0.12 : 0));
    double at = pill.left() + kPillPadding;
    if (showKeys) at += drawLine(painter, keysText, keysFont, ink, at, middle) + kPillSpacing;
    MenuBarGlyph::paint(painter, QRectF(at, middle - kGlyphHeight / 2, kGlyphWidth, kGlyphHeight), mode);
    painter.restore();
}

void IslandPreview::island(QPainter& painter, QPointF top, const Fields& fields, std::string_view mode,
                           std::string_view keys, bool notch) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    auto measures = islandMeasures(fields, notch);
    double s = fields.scale;
    // `top` is the middle of the island's upper edge, so the shape hangs centred from the top of
    // the preview.
    QRectF shape(top.x() - measures.width() / 2, top.y(), measures.width(), measures.height);
    auto path = islandShape(shape, measures.radius);
    // The shadow goes first so that the black fill lies over it.
    Look::paintShadow(painter, path, QColor::fromRgbF(0, 0, 0, 0.35f), 8, 4);
    painter.fillPath(path, Qt::black);

    double middle = shape.center().y();
    auto kind = HUDKind::of(mode);
    double badge = 20 * s, x = shape.left() + 10;
    paintModeBadge(painter, kind, {x, middle - badge / 2}, badge);
    if (!fields.compact)
        drawLine(painter, Look::text(kind.name), Look::font({12 * s, FontWeight::Semibold}), Qt::white,
                 x + badge + 7 * s, middle);

    std::vector<IslandKey> caps;
    double total = 0;
    // Split by character, not by byte, so a key outside ASCII still gets one cap.
    for (auto& character : Unicode::characters(keys)) {
        caps.push_back({Look::text(character), s, false});
        total += caps.back().size().width();
    }
    // Gaps lie between caps only: three caps at scale 1 add 2 × 4 = 8. The check keeps the
    // unsigned size() - 1 from wrapping.
    if (!caps.empty()) total += 4 * s * double(caps.size() - 1);
    // The caps end 10 points from the right edge, so their whole width has to be known before the
    // first is drawn.
    double capX = shape.right() - 10 - total;
    for (auto& cap : caps) {
        auto size = cap.size();
        cap.paint(painter, {capX, middle - size.height() / 2});
        capX += size.width() + 4 * s;
    }
    painter.restore();
}

void IslandPreview::frame(QPainter& painter, const QRectF& bounds, const Fields& fields, Scene scene,
                          std::string_view mode, std::string_view keys) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps any clip the caller has set, and cuts off what would spill past the
    // bounds, such as a wide island's shadow.
    painter.setClipRect(bounds, Qt::IntersectClip);
    QLinearGradient backdrop(bounds.topLeft(), bounds.bottomRight());
    backdrop.setColorAt(0, QColor::fromRgbF(0.16f, 0.20f, 0.36f));
    backdrop.setColorAt(1, QColor::fromRgbF(0.36f, 0.22f, 0.40f));
    painter.fillRect(bounds, backdrop);

    bool inMenuBar = showsInMenuBar(fields, scene);
    // The strip is told the mode only when the indicator lives there; otherwise it draws the idle
    // icon and ignores the keys.
    menuBarStrip(painter, bounds, inMenuBar ? std::optional(mode) : std::nullopt, keys);
    bool notch = scene == Scene::notchDisplay;
    // Painted after the strip and before the island, so the notch covers the menu bar and the
    // island in turn covers the notch.
    if (notch)
        painter.fillPath(islandShape(QRectF(bounds.center().x() - kNotchWidth / 2, bounds.top(), kNotchWidth,
                                            kNotchHeight),
                                     kNotchRadius),
                         Qt::black);
    if (fields.visible && !inMenuBar)
        island(painter, {bounds.center().x(), bounds.top()}, fields, mode, keys, notch);
    paintCaption(painter, bounds, caption(fields, scene));
    painter.restore();
}

QImage IslandPreview::still(const Fields& fields, Scene scene, std::string_view mode, std::string_view keys,
                            double width) {
    // `width` is in points and the image in pixels. The device pixel ratio has to be set before
    // the painter opens, so that frame() can go on drawing in points.
    QImage image(static_cast<int>(std::lround(width * Render::kScale)),
                 static_cast<int>(std::lround(kHeight * Render::kScale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(Render::kScale);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    frame(painter, QRectF(0, 0, width, kHeight), fields, scene, mode, keys);
    return image;
}

IslandPreview::IslandPreview(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(fields), moment_(moment(fields_, Platform::WallClock::now())),
      ticker_([this] { update(); }, [this] { return animating(); }, [this] { return isVisible(); }) {
    // A static initialiser runs once, so the factory is installed with the first preview and
    // serves the later ones.
    static const bool factory = [] {
        QAccessible::installFactory(hiddenPreview);
        return true;
    }();
    (void)factory;
    setFixedHeight(static_cast<int>(kHeight));
    setMinimumWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The timer only polls: look() returns early until the clock reaches another moment, so its
    // firing need not line up with a tick.
    timer_ = Platform::Timer::repeating(Platform::Queue::main(), kTick, kTick, [this] { look(); });
}

IslandPreview::~IslandPreview() = default;

void IslandPreview::setFields(const Fields& fields) {
    // Setting equal fields leaves a running cross-fade alone instead of cutting it short.
    if (fields == fields_) return;
    fields_ = fields;
    // A setting shows at once; only the clock's changes move.
    moment_ = moment(fields_, Platform::WallClock::now());
    // With nothing leaving, animating() is false and paintEvent() draws the new moment at full
    // opacity.
    leaving_.reset();
    arrival_ = Spring(kModeSpring, 1, 1);
    update();
}

bool IslandPreview::animating() const {
    // leaving_ stays set after a fade ends; it is the settled spring that stops the ticker.
    return leaving_ && !arrival_.settled(Platform::Clock::now());
}

void IslandPreview::look() {
    auto next = moment(fields_, Platform::WallClock::now());
    if (next == moment_) return;
    auto now = Platform::Clock::now();
    // Has to be copied before moment_ is replaced below. A change during a fade takes the moment
    // that was arriving as the one leaving, and starts again from 0.
    leaving_ = moment_;
    // Under the automatic placement, going from tick 3 to 4 changes the scene and takes the scene
    // spring; 4 to 5 changes just the mode.
    arrival_ = Spring(next.scene != moment_.scene ? kSceneSpring : kModeSpring, 1, 0);
    arrival_.retarget(1, now);
    moment_ = std::move(next);
    update();
    ticker_.kick();
}

void IslandPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    look();
    // look() returns before its own kick when the moment is unchanged, so a fade still unfinished
    // needs this one to resume.
    ticker_.kick();
}

void IslandPreview::setTopCornerRadius(double radius) {
    // A negative radius counts as none. The cached pictures stay valid, as the corners are cut in
    // paintEvent() and not drawn into them.
    corner_ = std::max(0.0, radius);
    update();
}

// One frame as a texture in device pixels, laid on the preview's shape.
QBrush IslandPreview::picture(const Moment& shown, double ratio) {
    // The key is everything frame() draws from: moment, fields, size and pixel ratio. Anything new
    // that changes the picture must be added here and to Drawn, or an old picture will be shown.
    for (auto& kept : drawn_)
        if (kept && kept->moment == shown && kept->fields == fields_ && kept->size == size() &&
            kept->ratio == ratio)
            return kept->brush;
    QImage image(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed to the brush.
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        frame(painter, QRectF(rect()), fields_, shown.scene, shown.mode, shown.keys);
    }
    QBrush brush(image);
    // A texture pixel would otherwise cover a whole point: at ratio 2, a 300-point width is a
    // 600-pixel image, scaled back by 0.5.
    brush.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    // The slots are filled in turn, so a new picture replaces the one stored longest ago, even if
    // that one was used since.
    drawn_[nextDrawn_] = Drawn{shown, fields_, size(), ratio, brush};
    nextDrawn_ = (nextDrawn_ + 1) % drawn_.size();
    return brush;
}

void IslandPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds(rect());
    // Pixels per point where this paint lands (a Retina screen, a 2× capture).
    double ratio = std::max(1.0, painter.deviceTransform().m11());
    // Square below, rounded above when asked: the lower corners lie outside the bounds.
    QPainterPath shape;
    shape.addRoundedRect(bounds.adjusted(0, 0, 0, 2 * corner_), corner_, corner_);
    // Cuts off the part of the shape that was extended below the widget.
    painter.setClipRect(bounds);
    // A spring can pass its target, while an opacity has to stay between 0 and 1.
    double arrived = std::clamp(arrival_.value(Platform::Clock::now()), 0.0, 1.0);
    // The frame arriving is laid over the one leaving as one picture, so that everything that
    // changes (the island coming or going, the caption, the mode's colours) cross-fades.
    if (leaving_ && arrived < 1) {
        // The old frame is laid down in full, not faded out. As the backdrop makes both frames
        // opaque, an arrival of 0.3 shows 30 % new and 70 % old, and the ground behind never
        // shines through.
        painter.fillPath(shape, picture(*leaving_, ratio));
        painter.setOpacity(arrived);
    }
    painter.fillPath(shape, picture(moment_, ratio));
}

// MenuBarGlyph ------------------------------------------------------------------------------------

MenuBarGlyph::MenuBarGlyph(std::optional<std::string> mode, QWidget* parent)
    : QWidget(parent), mode_(std::move(mode)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

double MenuBarGlyph::barWidth(std::optional<std::string_view> mode) {
    // Only INSERT gets the narrow caret; every other mode, and no mode at all, gets the block.
    return mode && *mode == "INSERT" ? MenuBarIcon::Design::caretWidth : MenuBarIcon::Design::blockWidth;
}

void MenuBarGlyph::paint(QPainter& painter, const QRectF& frame, std::optional<std::string_view> mode) {
    namespace Design = MenuBarIcon::Design;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The smaller ratio fits the whole design box into the frame undistorted. Room left over stays
    // at the right or the bottom, as the drawing starts from the top left corner.
    double s = std::min(frame.width() / Design::box.size.width, frame.height() / Design::box.size.height);
    auto at = [&](double x, double y) {
        return QPointF(frame.left() + s * (x - Design::box.origin.x),
                       frame.top() + s * (y - Design::box.origin.y));
    };
    QPainterPath chevron(at(Design::vee[0].x, Design::vee[0].y));
    for (size_t index = 1; index < Design::vee.size(); ++index)
        chevron.lineTo(at(Design::vee[index].x, Design::vee[index].y));
    QPen stroke(white(0.92), Design::strokeWidth * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    stroke.setMiterLimit(10);
    painter.strokePath(chevron, stroke);
    QRectF bar(at(Design::barX, Design::barY), QSizeF(barWidth(mode) * s, Design::barHeight * s));
    // The bar alone carries the mode's colour; the chevron stays white, and so does the bar when
    // there is no mode.
    painter.fillPath(Look::continuousRect(bar, Design::barRadius * s),
                     mode ? Look::color(HUDKind::of(*mode).color) : white(0.92));
    painter.restore();
}

void MenuBarGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The view points into mode_, which outlives the call.
    paint(painter, QRectF(rect()), mode_ ? std::optional<std::string_view>(*mode_) : std::nullopt);
}

} // namespace Kestrova::UI
