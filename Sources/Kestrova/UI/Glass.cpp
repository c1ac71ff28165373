#include "Kestrova/UI/Glass.hpp"

#include "Kestrova/Prefs.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/Unicode.hpp"
#include "Platform/ProcessInfo.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

constexpr Platform::OperatingSystemVersion kGlassSince{26, 0, 0};

QPainterPath rounded(const QRectF& shape, double radius) {
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    return path;
}

const Font kKeyCapFont{11.5, FontWeight::Semibold, FontDesign::Monospaced};
constexpr double kKeyCapInset = 7, kKeyCapMinimum = 22, kKeyCapRadius = 6;
constexpr double kDimmed = 0.45;

} // namespace

GlassLook currentLook() {
    return Platform::ProcessInfo::current().operatingSystemVersion() >= kGlassSince ? GlassLook::Glass
                                                                                     : GlassLook::Material;
}

void paintGlass(QPainter& painter, const QRectF& shape, double radius, GlassLook look, std::optional<QColor> tint,
                Interactive interactive, bool pressed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    auto path = rounded(shape, radius);
    if (look == GlassLook::Material) {
        painter.fillPath(path, QColor(236, 236, 236, 215));
        painter.restore();
        return;
    }
    // Glass: a clear body, brighter at the top, with a thin light rim.
    QLinearGradient body(shape.topLeft(), shape.bottomLeft());
    QColor base = tint.value_or(QColor(255, 255, 255));
    base.setAlphaF(tint ? 0.55 : 0.42);
    QColor lower = base;
    lower.setAlphaF(base.alphaF() * 0.6);
    body.setColorAt(0, base);
    body.setColorAt(1, lower);
    painter.fillPath(path, body);
    if (interactive == Interactive::Yes && pressed) painter.fillPath(path, QColor(255, 255, 255, 70));
    painter.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
    painter.drawPath(rounded(shape.adjusted(0.4, 0.4, -0.4, -0.4), radius));
    painter.restore();
}

KeyCap::KeyCap(std::string text, QWidget* parent) : QWidget(parent), text_(std::move(text)), look_(currentLook()) {
    auto size = exactSize();
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

QSizeF KeyCap::exactSize() const {
    QFontMetricsF metrics(Look::font(kKeyCapFont));
    double width = text_.empty() ? 0 : metrics.horizontalAdvance(Look::text(text_));
    return {std::max(kKeyCapMinimum, width + 2 * kKeyCapInset), std::max(kKeyCapMinimum, metrics.height())};
}

QSize KeyCap::sizeHint() const {
    return size();
}

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF shape(QPointF(0, 0), QSizeF(size()));
    paintGlass(painter, shape, kKeyCapRadius, look_);
    painter.setFont(Look::font(kKeyCapFont));
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(shape, Qt::AlignCenter, Look::text(text_));
}

GrantedBadge::GrantedBadge(bool ok, QWidget* parent) : QWidget(parent), ok_(ok) {
    resize(sizeHint());
}

QSize GrantedBadge::sizeHint() const {
    QFontMetricsF metrics(Look::font({12, FontWeight::Medium}));
    double width = 18 + metrics.horizontalAdvance(ok_ ? "Granted" : "Not granted");
    return {static_cast<int>(std::ceil(width)), 18};
}

void GrantedBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = ok_ ? QColor(52, 199, 89) : QColor(255, 149, 0);
    painter.setPen(colour);
    if (auto glyph = Look::Symbols::glyph(ok_ ? "checkmark.circle.fill" : "exclamationmark.circle.fill")) {
        painter.setFont(Look::Symbols::font(14));
        painter.drawText(QRectF(0, 0, 16, 18), Qt::AlignCenter, *glyph);
    }
    painter.setFont(Look::font({12, FontWeight::Medium}));
    painter.drawText(QRectF(18, 0, width() - 18, 18), Qt::AlignVCenter | Qt::AlignLeft, ok_ ? "Granted" : "Not granted");
}

LabelChip::LabelChip(std::string text, LabelStyle style, double fontSize, int typed, QWidget* parent)
    : QWidget(parent), characters_(Unicode::characters(text)), style_(std::move(style)), fontSize_(fontSize),
      typed_(typed) {
    resize(sizeHint());
}

std::vector<double> LabelChip::characterOpacities() const {
    std::vector<double> list;
    for (size_t index = 0; index < characters_.size(); ++index)
        list.push_back(static_cast<int>(index) < typed_ ? kDimmed : 1.0);
    return list;
}

QSize LabelChip::sizeHint() const {
    QFontMetricsF metrics(Look::font({fontSize_, FontWeight::Bold, FontDesign::Monospaced}));
    double width = 0;
    for (auto& character : characters_) width += metrics.horizontalAdvance(Look::text(character));
    return {static_cast<int>(std::ceil(width + 2 * horizontalInset())), static_cast<int>(std::ceil(metrics.height() + 2))};
}

void LabelChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(QPointF(0, 0), QSizeF(size()));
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
        painter.drawText(QPointF(x, 1 + metrics.ascent()), glyph);
        x += metrics.horizontalAdvance(glyph);
    }
}

} // namespace Kestrova::UI
