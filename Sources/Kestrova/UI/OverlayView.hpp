#pragma once
// The painter of one screen's overlay panel: every mark of the list, in list order, later marks
// over earlier ones, with the label look read from the settings at every paint. Frames arrive in
// the accessibility API's coordinates and are flipped into the screen's own.

#include "Kestrova/Indicator/OverlayItem.hpp"

#include <QWidget>

#include <vector>

namespace Kestrova::UI {

class OverlayView : public QWidget {
  public:
    // `screenFrame` in window coordinates (bottom-left origin of the first display).
    explicit OverlayView(Rect screenFrame, QWidget* parent = nullptr);

    void setItems(std::vector<OverlayItem> items);
    const std::vector<OverlayItem>& items() const { return items_; }
    Rect screenFrame() const { return screenFrame_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    // A global frame (top-left origin) as a rectangle of this view (top-left origin, Qt's).
    QRectF local(const Rect& frame) const;

    std::vector<OverlayItem> items_;
    Rect screenFrame_;
};

} // namespace Kestrova::UI
