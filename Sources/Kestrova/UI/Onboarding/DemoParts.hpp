#pragma once
// What the demo pages share: the label chips in the look the settings choose (as Click mode's
// labels have it), the badge that pulses around one, and the text and layout helpers of the copy
// columns.

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Kestrova/UI/Glass.hpp"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

namespace Kestrova::UI {

class TaskList;

// The label look and size the settings choose now: "labelTheme" (the empty name when it holds no
// text) and "labelFontSize".
LabelStyle demoLabelStyle();
double demoLabelFontSize();

// A chip that, while `on`, grows to 1.35 about its anchor and back, glowing in the accent colour,
// again and again (0.7 s each way); at rest it is drawn as it is. The content is drawn by the
// badge, so it can be scaled; the badge leaves room around it for the growth and the glow.
class PulsingBadge final : public QWidget {
  public:
    enum class Anchor { centre, topLeading };
    static constexpr double kScale = 1.35, kPeriod = 0.7;

    PulsingBadge(bool on, Anchor anchor, std::unique_ptr<LabelChip> content, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return on_; }
    bool up() const { return up_; }
    // Where the content's anchor sits in the parent's coordinates.
    void placeAnchor(QPointF at);
    void setOpacity(double opacity);
    LabelChip& content() const { return *content_; }
    // The content's scale and the glow's opacity as they stand now.
    double scale() const;
    double glowOpacity() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

  private:
    void restart();
    QPointF anchorInside() const;

    bool on_, up_ = false;
    Anchor anchor_;
    std::unique_ptr<LabelChip> content_;
    Platform::Clock::time_point upSince_{};
    double opacity_ = 1;
    Ticker ticker_;
};

// Copy-column text: white at an opacity, wrapping.
QLabel* copyLabel(const std::string& text, const QFont& font, double opacity, QWidget* parent);

} // namespace Kestrova::UI
