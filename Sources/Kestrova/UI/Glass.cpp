/*
 * Draws the controls that take either the glass or the older material look, and finds the icons
 * shown beside them. The system version picks the look; key caps and buttons read it once when
 * they are made and paint by it from then on. Widgets here measure and paint with the same fonts
 * and insets, so a change to one side needs the same change to the other. The colour picker writes
 * each change straight to its setting. Icons are read from bundles, and a drawn generic icon
 * stands in when none can be read.
 */
#include "Kestrova/UI/Glass.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Components.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Files.hpp"
#include "Platform/ProcessInfo.hpp"
#include "Platform/Workspace.hpp"

#include <QBoxLayout>
#include <QColorDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Kestrova::UI {

namespace {

// The first system version that gets the glass look; anything lower gets the material one.
constexpr Platform::OperatingSystemVersion kGlassSince{26, 0, 0};

QPainterPath rounded(const QRectF& shape, double radius) {
    return Look::continuousRect(shape, radius);
}

const Font kKeyCapFont{11.5, FontWeight::Semibold, FontDesign::Monospaced};
constexpr double kKeyCapInset = 7, kKeyCapMinimum = 22, kKeyCapRadius = 6;
constexpr double kDimmed = 0.45;

// A mono cell squeezes ✦ and ⌃ far below a letter's size (⌃ reads as "^"); a cap with a key
// symbol draws in the system font, whose symbols stand as tall as its letters.
Font keyCapFont(const QString& text) {
    // The check for blank text is needed because all_of is true for an empty string. The test runs
    // on single UTF-16 units, so a character stored as a surrogate pair does not count as a
    // symbol.
    bool symbolsOnly = !text.trimmed().isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isSymbol() || c.isSpace();
    });
    bool keySymbol =
        std::any_of(text.begin(), text.end(), [](QChar c) { return Look::isKeySymbol(c.unicode()); });
    return symbolsOnly || keySymbol ? Font{kKeyCapFont.size, kKeyCapFont.weight} : kKeyCapFont;
}

} // namespace

GlassLook currentLook() {
    return Platform::ProcessInfo::current().operatingSystemVersion() >= kGlassSince ? GlassLook::Glass
                                                                                     : GlassLook::Material;
}

// The material look ignores the tint, the interactive flag and the press, and returns early. The
// outlines are drawn with drawPath, which also fills with the painter's current brush, so the
// painter should come with no brush set, as GlassButton's does. Save and restore hand the pen and
// hints back unchanged.
void paintGlass(QPainter& painter, const QRectF& shape, double radius, GlassLook look, std::optional<QColor> tint,
                Interactive interactive, bool pressed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    auto path = rounded(shape, radius);
    if (look == GlassLook::Material) {
        painter.fillPath(path, Look::dark() ? QColor(58, 58, 60, 215) : QColor(236, 236, 236, 215));
        painter.setPen(QPen(Look::ink(Ink::primary, 0.1), 0.6));
        painter.drawPath(rounded(shape.adjusted(0.3, 0.3, -0.3, -0.3), radius));
        painter.restore();
        return;
    }
    // Glass: a clear body, brighter at the top, that lets a little of what is behind through; a
    // tint keeps its own opacity. A faint dark edge outside a light rim keeps it visible on the
    // light grounds of the windows.
    QLinearGradient body(shape.topLeft(), shape.bottomLeft());
    QColor base = tint.value_or(QColor(255, 255, 255));
    // Without a tint the body is white at 0.55 on top and 0.41 at the bottom. An opaque tint gives
    // 0.9 and 0.675, and a tint at half opacity gives half of those.
    base.setAlphaF(tint ? tint->alphaF() * 0.9 : 0.55);
    QColor lower = base;
    lower.setAlphaF(base.alphaF() * 0.75);
    body.setColorAt(0, base);
    body.setColorAt(1, lower);
    painter.fillPath(path, body);
    if (interactive == Interactive::Yes && pressed) painter.fillPath(path, QColor(255, 255, 255, 70));
    painter.setPen(QPen(QColor(0, 0, 0, 34), 0.6));
    painter.drawPath(rounded(shape.adjusted(0.3, 0.3, -0.3, -0.3), radius));
    painter.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
    // Drawn after the dark edge and one pixel in, so the light rim lies inside it. The smaller
    // radius keeps the two curves close to parallel, and the floor of 0 covers shapes with square
    // corners.
    painter.drawPath(rounded(shape.adjusted(1, 1, -1, -1), std::max(0.0, radius - 0.7)));
    painter.restore();
}

// The font is chosen from text_, because the parameter has been moved from by then; text_ must
// therefore be declared before font_. The size is rounded up to whole pixels so the text is not
// cut.
KeyCap::KeyCap(std::string text, QWidget* parent, Scheme scheme)
    : QWidget(parent), text_(std::move(text)), font_(Look::font(keyCapFont(Look::text(text_)))),
      look_(currentLook()), scheme_(scheme) {
    auto size = exactSize();
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

namespace {

QSizeF keyCapSize(const std::string& text, const QFont& font) {
    QFontMetricsF metrics(font);
    double width = text.empty() ? 0 : metrics.horizontalAdvance(Look::text(text));
    // A text 10 wide gives 10 + 14 = 24; one 6 wide gives 20 and is raised to 22. Short and empty
    // caps so come out at least 22 wide and 22 high.
    return {std::max(kKeyCapMinimum, width + 2 * kKeyCapInset), std::max(kKeyCapMinimum, metrics.height())};
}

KeyCap::Inks keyCapInks(KeyCap::Scheme scheme, GlassLook look) {
    // A cap asked to be dark stays dark in a light appearance, while any other cap follows the
    // appearance. At night the look makes no difference to the inks.
    bool night = scheme == KeyCap::Scheme::dark || Look::dark();
    auto edge = Look::color(night ? SystemColors::Dark::secondaryLabel : SystemColors::secondaryLabel);
    if (night) return {QColor(255, 255, 255, 30), edge, QColor(255, 255, 255, 230)};
    // A white face lifts the cap off a grey ground; on a white card the edge carries it.
    return {look == GlassLook::Glass ? QColor(255, 255, 255, 150) : QColor(Qt::white), edge,
            QColor(30, 30, 30)};
}

// The widget and the static paint both end here, so a cap drawn inside another view matches a
// KeyCap widget with the same text, scheme and look.
void paintKeyCap(QPainter& painter, const QRectF& shape, const std::string& text, const QFont& font,
                 const KeyCap::Inks& inks) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(shape, kKeyCapRadius), inks.fill);
    Look::strokeInside(painter, shape, kKeyCapRadius, inks.edge, 1);
    painter.setFont(font);
    painter.setPen(inks.text);
    painter.drawText(shape, Qt::AlignCenter, Look::text(text));
    painter.restore();
}

} // namespace

QSizeF KeyCap::exactSize() const {
    return keyCapSize(text_, font_);
}

QSize KeyCap::sizeHint() const {
    // Gives back the current size, which the constructor set from exactSize, and measures nothing
    // again.
    return size();
}

KeyCap::Inks KeyCap::inks() const {
    return keyCapInks(scheme_, look_);
}

QSizeF KeyCap::sizeFor(const std::string& text) {
    // Picks the font by the same rule as the constructor, so a caller can reserve room for a cap
    // it will draw with the static paint.
    return keyCapSize(text, Look::font(keyCapFont(Look::text(text))));
}

void KeyCap::paint(QPainter& painter, const QRectF& shape, const std::string& text, Scheme scheme,
                   GlassLook look) {
    paintKeyCap(painter, shape, text, Look::font(keyCapFont(Look::text(text))), keyCapInks(scheme, look));
}

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintKeyCap(painter, QRectF(QPointF(0, 0), QSizeF(size())), text_, font_, inks());
}

GrantedBadge::GrantedBadge(bool ok, QWidget* parent) : QWidget(parent), ok_(ok) {
    resize(sizeHint());
}

QSize GrantedBadge::sizeHint() const {
    QFontMetricsF metrics(Look::font(TextStyle::callout, FontWeight::Medium));
    // The first 18 pixels belong to the symbol. The words and the font must stay the same as in
    // paintEvent, or the text is cut.
    double width = 18 + metrics.horizontalAdvance(ok_ ? "Granted" : "Not granted");
    return {static_cast<int>(std::ceil(width)), 18};
}

void GrantedBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = Look::color(ok_ ? SystemColors::green : SystemColors::orange);
    painter.setPen(colour);
    // When the symbol is not available only the words are drawn, and their place does not move.
    if (auto glyph = Look::Symbols::glyph(ok_ ? "checkmark.circle.fill" : "exclamationmark.circle.fill")) {
        painter.setFont(Look::Symbols::font(14));
        painter.drawText(QRectF(0, 0, 16, 18), Qt::AlignCenter, *glyph);
    }
    painter.setFont(Look::font(TextStyle::callout, FontWeight::Medium));
    painter.drawText(QRectF(18, 0, width() - 18, 18), Qt::AlignVCenter | Qt::AlignLeft, ok_ ? "Granted" : "Not granted");
}

// The text is kept as a list of characters so each can have its own opacity; typed is how many of
// the leading ones are dimmed. The size is taken last, once the characters and font size are set.
LabelChip::LabelChip(std::string text, LabelStyle style, double fontSize, int typed, QWidget* parent)
    : QWidget(parent), characters_(Unicode::characters(text)), style_(std::move(style)), fontSize_(fontSize),
      typed_(typed) {
    resize(sizeHint());
}

std::string LabelChip::text() const {
    std::string joined;
    for (auto& character : characters_)
        joined += character;
    return joined;
}

std::vector<double> LabelChip::characterOpacities() const {
    std::vector<double> list;
    for (size_t index = 0; index < characters_.size(); ++index)
        list.push_back(static_cast<int>(index) < typed_ ? kDimmed : 1.0);
    return list;
}

void LabelChip::setStyle(LabelStyle style) {
    if (style == style_) return;
    style_ = std::move(style);
    // Only a repaint follows; the chip keeps the size it had.
    update();
}

QSize LabelChip::sizeHint() const {
    QFontMetricsF metrics(Look::font({fontSize_, FontWeight::Bold, FontDesign::Monospaced}));
    double width = 0;
    // Adds up the advance of each character on its own, just as paintEvent steps along, so the sum
    // matches what is drawn. Measuring the joined text could differ where the font kerns. The 2
    // added to the height is one pixel above and one below.
    for (auto& character : characters_) width += metrics.horizontalAdvance(Look::text(character));
    return {static_cast<int>(std::ceil(width + 2 * horizontalInset())), static_cast<int>(std::ceil(metrics.height() + 2))};
}

void LabelChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(QPointF(0, 0), QSizeF(size()));
    // Half of the 0.8 pen, so the border stays inside the chip.
    auto path = rounded(shape.adjusted(0.4, 0.4, -0.4, -0.4), style_.radius);
    painter.fillPath(path, Look::color(Prefs::color(style_.background), style_.opacity));
    painter.setPen(QPen(Look::color(Prefs::color(style_.border), style_.borderAlpha), 0.8));
    painter.drawPath(path);
    auto font = Look::font({fontSize_, FontWeight::Bold, FontDesign::Monospaced});
    painter.setFont(font);
    QFontMetricsF metrics(font);
    double x = horizontalInset();
    auto opacities = characterOpacities();
    auto text = Prefs::color(style_.text);
    for (size_t index = 0; index < characters_.size(); ++index) {
        auto glyph = Look::text(characters_[index]);
        painter.setPen(Look::color(text, opacities[index]));
        // drawText at a point places the baseline, so the ascent is added to the one pixel left
        // free at the top.
        painter.drawText(QPointF(x, 1 + metrics.ascent()), glyph);
        x += metrics.horizontalAdvance(glyph);
    }
}

// GlassGroup ---------------------------------------------------------------------------------------

GlassGroup::GlassGroup(double spacing, QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The container's spacing is how near two glass shapes come before their glass merges; the
    // content's own layout keeps the gaps it was given, in either look.
    (void)spacing;
}

// Reads the gap from the content's own layout at the time of the call, not the spacing given to
// the constructor. Content without a layout has none to report.
std::optional<int> GlassGroup::effectiveSpacing() const {
    if (!content_->layout()) return std::nullopt;
    return content_->layout()->spacing();
}

// Buttons ------------------------------------------------------------------------------------------

namespace {

struct ButtonStyleEntry {
    GlassLook look;
    Prominent prominent;
    ButtonStyle style;
};
constexpr ButtonStyleEntry kButtonStyles[] = {
    {GlassLook::Glass, Prominent::Yes, ButtonStyle::glassProminent},
    {GlassLook::Glass, Prominent::No, ButtonStyle::glass},
    {GlassLook::Material, Prominent::Yes, ButtonStyle::borderedProminent},
    {GlassLook::Material, Prominent::No, ButtonStyle::bordered},
};

const Font kButtonFont = Look::textStyle(TextStyle::body);
constexpr double kButtonHeight = 24, kButtonPadding = 12, kBorderedRadius = 6;

} // namespace

// A look and prominence with no entry in the table fall back to the plain bordered style.
ButtonStyle buttonStyle(Prominent prominent, GlassLook look) {
    for (auto entry : kButtonStyles)
        if (entry.look == look && entry.prominent == prominent) return entry.style;
    return ButtonStyle::bordered;
}

GlassButton::GlassButton(const QString& text, Prominent prominent, QWidget* parent)
    : QPushButton(text, parent), look_(currentLook()), style_(buttonStyle(prominent, look_)) {
    setFont(Look::font(kButtonFont));
    // Tab reaches the button but a click does not take the focus, so the field being typed in
    // keeps it.
    setFocusPolicy(Qt::TabFocus);
}

void GlassButton::setProminent(Prominent prominent) {
    // The look stays as it was at construction. The size depends on the look and the text but not
    // on prominence, so a repaint is enough.
    style_ = buttonStyle(prominent, look_);
    update();
}

QSize GlassButton::sizeHint() const {
    QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(text()) + 2 * kButtonPadding;
    double height = kButtonHeight + (look_ == GlassLook::Glass ? 4 : 0);
    // A text 30 wide gives 54 and is raised to 60; one 50 wide gives 74. The height is 28 in glass
    // and 24 in material.
    return {static_cast<int>(std::ceil(std::max(width, 60.0))), static_cast<int>(height)};
}

void GlassButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the body and the text of a disabled button fade together.
    if (!isEnabled()) painter.setOpacity(0.4);
    QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    bool prominent = style_ == ButtonStyle::glassProminent || style_ == ButtonStyle::borderedProminent;
    QColor accent = Look::color(SystemColors::blue);
    switch (style_) {
    case ButtonStyle::glass:
    case ButtonStyle::glassProminent:
        // Half the height as radius makes a capsule. The press is passed on because paintGlass
        // lightens the body itself, while the bordered styles below choose a darker fill.
        paintGlass(painter, shape, shape.height() / 2, GlassLook::Glass,
                   prominent ? std::optional<QColor>(accent) : std::nullopt, Interactive::Yes, isDown());
        break;
    case ButtonStyle::bordered:
        painter.setPen(QPen(Look::ink(Ink::primary, 0.18), 0.6));
        if (Look::dark())
            painter.setBrush(isDown() ? QColor(96, 96, 98) : QColor(72, 72, 74));
        else
            painter.setBrush(isDown() ? QColor(225, 225, 225) : QColor(255, 255, 255));
        painter.drawRoundedRect(shape, kBorderedRadius, kBorderedRadius);
        break;
    case ButtonStyle::borderedProminent:
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? accent.darker(115) : accent);
        painter.drawRoundedRect(shape, kBorderedRadius, kBorderedRadius);
        break;
    }
    // Drawn last, over the body. White is kept for the accent fills, where the primary ink could
    // be hard to read.
    painter.setPen(prominent ? QColor(Qt::white) : Look::ink(Ink::primary));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Sets the view itself and the glass buttons at any depth below it. The view needs its own test
// because findChildren leaves out the widget it is called on.
void ksGlassButton(QWidget& view, Prominent prominent) {
    if (auto* button = dynamic_cast<GlassButton*>(&view)) button->setProminent(prominent);
    // By the C++ type: without a meta-object of its own, Qt's cast takes every push button for one.
    for (auto* child : view.findChildren<QPushButton*>())
        if (auto* button = dynamic_cast<GlassButton*>(child)) button->setProminent(prominent);
}

// HexColorPicker -----------------------------------------------------------------------------------

namespace {

class ColorWell final : public QAbstractButton {
  public:
    // Holds a pointer to the picker's colour, not a copy. It shows the new value at its next
    // paint, so whoever changes the colour must also call update on the well.
    ColorWell(const Color* color, QWidget* parent) : QAbstractButton(parent), color_(color) { setFixedSize(44, 24); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 0.8));
        painter.setBrush(QColor(250, 250, 250));
        painter.drawRoundedRect(outer, 6, 6);
        painter.setPen(Qt::NoPen);
        // The alpha is set to 1, so a see-through colour still shows its full hue here.
        painter.setBrush(Look::color({color_->red, color_->green, color_->blue, 1}));
        painter.drawRoundedRect(outer.adjusted(4, 4, -4, -4), 3, 3);
    }

  private:
    const Color* color_;
};

Color fromQColor(const QColor& colour) {
    return {colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
}

} // namespace

// Starts from the colour given as first and does not read or write the setting here; the setting
// is written only once the colour changes.
HexColorPicker::HexColorPicker(std::string title, Setting<std::string> setting, Color first, QWidget* parent)
    : QWidget(parent), setting_(setting), color_(first) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(Look::text(title), this);
    label->setFont(Look::font(TextStyle::body));
    layout->addWidget(label);
    layout->addStretch();
    well_ = new ColorWell(&color_, this);
    well_->setAccessibleName(Look::text(title));
    layout->addWidget(well_);
    QObject::connect(well_, &QAbstractButton::clicked, this, [this] { openPanel(); });
}

HexColorPicker::~HexColorPicker() {
    // The panel was made without a parent, so nothing else deletes it with the picker. If it was
    // never opened the pointer is null, which delete accepts.
    delete panel_.data();
}

void HexColorPicker::setColor(const Color& color) {
    // Returns only when the colour itself is equal. One that differs slightly but rounds to the
    // same hex text is still taken and saved.
    if (hexString(color) == hexString(color_) && color == color_) return;
    color_ = color;
    well_->update();
    Prefs::shared().set(setting_, hexString(color_));
}

void HexColorPicker::openPanel() {
    // Made on the first click and kept, so later clicks show the same panel again.
    if (!panel_) {
        // The panel is modeless and shown, never run: the main run loop stays the only loop.
        panel_ = new QColorDialog(Look::color(color_));
        panel_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        // The panel has no buttons to confirm with, so every change in it is applied and saved at
        // once.
        QObject::connect(panel_, &QColorDialog::currentColorChanged, this,
                         [this](const QColor& colour) { setColor(fromQColor(colour)); });
    }
    panel_->show();
}

// AppGlyph -----------------------------------------------------------------------------------------

namespace {

// The signature a PNG file starts with. It has no zero byte, so the view made from the literal
// holds all of it.
constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";

uint32_t bigEndian(const std::string& data, size_t at) {
    uint32_t value = 0;
    // The cast to unsigned keeps a byte of 0x80 or more from being sign-extended over the higher
    // ones. Bytes 0, 0, 1, 2 give 258. The caller must make sure four bytes follow the position.
    for (size_t index = 0; index < 4; ++index) value = (value << 8) | static_cast<unsigned char>(data[at + index]);
    return value;
}

} // namespace

// A grey tile holding a small application window: a title bar with its three buttons over the
// window's body. No letter, so it never reads as one application's initial.
QImage genericApplicationIcon() {
    // All positions and most widths below are shares of this edge, so the drawing scales with it.
    // The tile runs from 25.6 to 230.4.
    constexpr int edge = 256;
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF body(edge * 0.1, edge * 0.1, edge * 0.8, edge * 0.8);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, QColor(226, 230, 236));
    fill.setColorAt(1, QColor(184, 190, 200));
    painter.setPen(QPen(QColor(0, 0, 0, 50), 2));
    painter.setBrush(fill);
    painter.drawPath(Look::continuousRect(body, edge * 0.18));
    QRectF window = body.adjusted(edge * 0.14, edge * 0.19, -edge * 0.14, -edge * 0.17);
    painter.setPen(QPen(QColor(110, 118, 132), edge * 0.025));
    painter.setBrush(QColor(250, 251, 253));
    painter.drawPath(Look::continuousRect(window, edge * 0.04));
    QRectF bar(window.left(), window.top(), window.width(), window.height() * 0.24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 158, 172));
    QPainterPath top = Look::continuousRect(bar, edge * 0.04);
    QPainterPath square;
    square.addRect(bar.adjusted(0, bar.height() / 2, 0, 0));
    // The plain rectangle over the lower half squares off the bar's bottom corners, where it meets
    // the window's body, and leaves the top ones round.
    painter.drawPath(top.united(square));
    painter.setBrush(QColor(250, 251, 253));
    for (int dot = 0; dot < 3; ++dot)
        painter.drawEllipse(QPointF(window.left() + edge * (0.05 + 0.045 * dot), bar.center().y()),
                            edge * 0.012, edge * 0.012);
    painter.setBrush(QColor(205, 210, 220));
    for (int line = 0; line < 3; ++line)
        painter.drawRoundedRect(QRectF(window.left() + edge * 0.04,
                                       bar.bottom() + edge * (0.04 + 0.055 * line),
                                       window.width() * (line == 2 ? 0.45 : 0.7), edge * 0.025),
                                edge * 0.012, edge * 0.012);
    return image;
}

namespace {

// The picture in an icns file, when the file is there, small enough and holds one.
QImage icnsFile(const std::string& path) {
    auto read = Platform::Files::readBounded(path, kIconFileBound);
    // A failed or oversized read gives a null image, the same answer as a file with no usable
    // picture, so callers have one case to test.
    if (read.outcome != Platform::Files::BoundedRead::Outcome::Read) return {};
    return imageFromIcns(read.bytes);
}

QImage loadIcon() {
    auto image = icnsFile(Platform::Bundle::main().bundlePath + "/Contents/Resources/AppIcon.icns");
    return image.isNull() ? genericApplicationIcon() : image;
}

// The flag sits beside the image it guards, so both are shared and the icon is loaded once.
struct AppIconStore {
    std::once_flag made;
    QImage image;
};

} // namespace

// Walks the entries after the 8-byte header, each with a 4-byte type and a length that counts its
// own 8-byte header. Only PNG entries are decoded; others are stepped over. The widest picture
// wins, and the first one among equals. A null image means none was found.
QImage imageFromIcns(const std::string& data) {
    QImage best;
    if (data.size() < 8 || data.compare(0, 4, "icns") != 0) return best;
    // The smaller of the real and the stated size, so a file cut short is not read past its end.
    size_t end = std::min<size_t>(data.size(), bigEndian(data, 4));
    for (size_t at = 8; at + 8 <= end;) {
        size_t length = bigEndian(data, at + 4);
        // A length below 8 would wrap around in the subtraction below, and 0 would keep the loop
        // in place forever. A broken entry ends the walk, and what was found before it still
        // counts.
        if (length < 8 || at + length > end) break;
        std::string_view body(data.data() + at + 8, length - 8);
        if (body.starts_with(kPng)) {
            QImage image = QImage::fromData(reinterpret_cast<const uchar*>(body.data()),
                                            static_cast<int>(body.size()), "PNG");
            if (!image.isNull() && image.width() > best.width()) best = image;
        }
        at += length;
    }
    return best;
}

// Never gives a null image: a missing file, bundle or name, or a picture that cannot be read,
// leads to the generic icon.
QImage iconImage(const Platform::Icon& icon) {
    if (!icon.file) return genericApplicationIcon();
    auto bundle = Platform::Bundle::read(*icon.file);
    auto name = bundle ? bundle->infoString("CFBundleIconFile") : std::nullopt;
    // A name that climbs out of the bundle's resources is no icon of this bundle.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..")
        return genericApplicationIcon();
    // "App" becomes "App.icns"; a name with a dot anywhere is taken to have its extension already.
    if (name->find('.') == std::string::npos) *name += ".icns";
    auto image = icnsFile(Platform::Files::join(*icon.file, "Contents/Resources/" + *name));
    return image.isNull() ? genericApplicationIcon() : image;
}

AppGlyph::AppGlyph(double size, QWidget* parent) : QWidget(parent), size_(size) {
    // A size of 15.5 makes a widget of 16, and paintEvent centres the 15.5 square with 0.25 free
    // on each side.
    auto edge = static_cast<int>(std::ceil(size));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TranslucentBackground);
}

const QImage& AppGlyph::icon() {
    auto& store = Platform::shared<AppIconStore>();
    // The first call reads the file and later ones return the same image. Calls from several
    // threads at once wait for that one load.
    std::call_once(store.made, [&] { store.image = loadIcon(); });
    return store.image;
}

QSize AppGlyph::sizeHint() const {
    return size();
}

void AppGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    painter.drawImage(square, icon());
}

} // namespace Kestrova::UI
