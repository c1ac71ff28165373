/*
 * Builds the small pieces that the panels are put together from: labels coloured through their
 * palettes, a hairline divider and a card background. The label and divider makers return raw
 * pointers to widgets owned by the parent passed in. Card::paintEvent goes through paintCard, so a
 * widget that calls paintCard itself gets the same look.
 */
#include "Kestrova/UI/Onboarding/StepPanelParts.hpp"

#include <QPainter>

namespace Kestrova::UI::StepParts {

QLabel* text(std::string_view utf8, double size, FontWeight weight, double opacity, QWidget* parent) {
    auto* label = new QLabel(Look::text(utf8), parent);
    // Keeps Qt from detecting rich text, so angle brackets show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Look::font(Font{size, weight}));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)));
    label->setPalette(palette);
    return label;
}

QLabel* symbol(std::string_view name, double size, std::optional<FontWeight> weight, QColor color,
               QWidget* parent) {
    // An unknown name gives an empty label, not a null pointer.
    auto* label = new QLabel(Look::Symbols::glyph(name).value_or(QString()), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Look::Symbols::font(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Changes the label in place and returns it, so it can enclose a call to text().
QLabel* wrapping(QLabel* label) {
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

namespace {
class Divider final : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.08f));
    }
};
} // namespace

QWidget* divider(QWidget* parent) {
    return new Divider(parent);
}

void paintCard(QPainter& painter, const QRectF& shape, double radius) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Look::continuousRect(shape, radius), QColor::fromRgbF(1, 1, 1, 0.06f));
    // The border lies over the fill, so the edge is brighter than either alone: 1 - 0.94 × 0.90 is
    // about 15 % white.
    Look::strokeInside(painter, shape, radius, QColor::fromRgbF(1, 1, 1, 0.10f));
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), radius_);
}

} // namespace Kestrova::UI::StepParts
