#pragma once
// The island as drawn: a black shape growing out of the top edge of the display, the mode badge
// and name on the left wing, the pending keys or a short status on the right wing, the notch
// between them, and below, when there is one, a search line or a hint. Everything shown comes
// from the model; sizes are the ones the island controller computed, so both use the same
// constants. Animations are sampled from the platform clock at paint time.

#include "Kestrova/Indicator/IslandModel.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Platform/Dispatch.hpp"

#include <QPainterPath>
#include <QWidget>

#include <memory>

namespace Kestrova::UI {

// Square top corners flush with the display's edge; the lower corners rounded by `bottomRadius`,
// limited to half the height and half the width.
QPainterPath islandShape(QRectF rect, double bottomRadius);

// A key cap (or, with `label`, a word-like cap such as "esc").
struct IslandKey {
    QString text;
    double scale = 1;
    bool label = false;
    QSizeF size() const;
    void paint(QPainter& painter, QPointF origin) const;
};

class IslandView : public QWidget {
  public:
    static constexpr double kSpringResponse = 0.38, kSpringDamping = 0.8;
    static constexpr double kContentFade = 0.18, kVisibilityFade = 0.1, kKeysFade = 0.12;
    static constexpr double kExpandedRadius = 24, kCollapsedRadius = 12;

    explicit IslandView(std::shared_ptr<IslandModel> model, QWidget* parent = nullptr);
    ~IslandView() override;

    // The shape's rectangle and bottom radius as they stand at this moment of the animation.
    QRectF shapeRect() const;
    double bottomRadius() const;
    bool animating() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

  private:
    void modelChanged();
    void keepTicking();
    void paintContent(QPainter& painter, double opacity);
    void paintTopRow(QPainter& painter, double left);
    void paintSearchLine(QPainter& painter, double left, double top);
    void paintHintLine(QPainter& painter, double left, double top);

    std::shared_ptr<IslandModel> model_;
    IslandModel::Token token_ = 0;
    Spring width_, height_, radius_;
    EaseOut content_, opacity_, keys_;
    std::vector<std::string> shownKeys_;
    Ticker ticker_;
};

} // namespace Kestrova::UI
