#pragma once
// The small square badge of a mode: a rounded square in the mode's colour, a faint white border,
// the mode's symbol or letter in white, and a glow of the colour beneath.

#include "Kestrova/Indicator/HUDKind.hpp"

#include <QPainter>
#include <QWidget>

namespace Kestrova::UI {

// Paints the badge into a square of side `size` at `origin` (the shadow spills a little beyond).
void paintModeBadge(QPainter& painter, const HUDKind& kind, QPointF origin, double size);

// The badge as a widget of its own (the previews and the renders), with room for its shadow.
class ModeBadge : public QWidget {
  public:
    static constexpr double kShadowRoom = 8;
    ModeBadge(HUDKind kind, double size);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    HUDKind kind_;
    double size_;
};

} // namespace Kestrova::UI
