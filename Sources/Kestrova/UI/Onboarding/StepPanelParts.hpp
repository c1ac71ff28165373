#pragma once
// What the right-hand panels of the Hyper key, permissions and ready steps share on the dark
// onboarding window: white text at graded opacities, and the card they stand on.

#include "Kestrova/UI/Look.hpp"

#include <QLabel>
#include <QWidget>

#include <optional>
#include <string_view>

namespace Kestrova::UI::StepParts {

// Plain text in white at `opacity`, in the system font.
QLabel* text(std::string_view utf8, double size, FontWeight weight, double opacity, QWidget* parent);
// A symbol in `color`.
QLabel* symbol(std::string_view name, double size, std::optional<FontWeight> weight, QColor color,
               QWidget* parent);
// Wraps onto as many lines as the width it gets needs.
QLabel* wrapping(QLabel* label);
// A divider: a 1 pt line of white at 8 %.
QWidget* divider(QWidget* parent);

// The onboarding's card: white at 6 % in a rounded rectangle with continuous corners, a 1 pt
// white border at 10 % inside its edge.
void paintCard(QPainter& painter, const QRectF& shape, double radius);

// A widget painted as such a card behind its children.
class Card : public QWidget {
  public:
    explicit Card(double radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {}

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    double radius_;
};

} // namespace Kestrova::UI::StepParts
