#pragma once
// The Click pane's two small views: a stylised window with a few Click labels on its controls, in
// the look Click mode will draw them, and the large toggle tile of an extra label target.

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/Support/Settings.hpp"
#include "Kestrova/UI/Glass.hpp"

#include <QAbstractButton>
#include <QPointF>
#include <QWidget>

#include <string>
#include <vector>

namespace Kestrova::UI {

class ClickPreview final : public QWidget {
  public:
    static constexpr int kHeight = 140;
    static constexpr size_t kMostLabels = 7;
    // Where the Click pane puts its seven labels: the toolbar's two buttons, the address field,
    // the top-left corners of the four cards.
    static const std::vector<QPointF>& panePositions();
    // How many labels are drawn: never more than there are positions for, and at most seven.
    static size_t drawnCount(size_t labels, size_t positions);

    ClickPreview(std::vector<std::string> labels, LabelStyle style, double fontSize,
                 std::vector<QPointF> positions, QWidget* parent = nullptr);
    // Shows other labels, look or size in place.
    void configure(std::vector<std::string> labels, LabelStyle style, double fontSize);
    // The labels drawn now, in order.
    const std::vector<LabelChip*>& chips() const { return chips_; }
    double fontSize() const { return fontSize_; }
    // Rounds the top corners, for a preview at the top of a rounded ground.
    void setTopCornerRadius(double radius);

    QSize sizeHint() const override { return {560, kHeight}; }
    // As narrow as its row: the mock window is cut at the right edge, never widens the row.
    QSize minimumSizeHint() const override { return {0, kHeight}; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    void place();

    std::vector<std::string> labels_;
    LabelStyle style_;
    double fontSize_;
    std::vector<QPointF> positions_;
    std::vector<LabelChip*> chips_;
    double topRadius_ = 0;
};

// A large toggle on glass: the symbol, the title over its subtitle, and a check mark. A click
// anywhere on it flips the setting; it follows the setting however it is written, and says it is
// selected while on.
class TargetTile final : public QAbstractButton {
  public:
    TargetTile(std::string title, std::string subtitle, std::string symbol, Setting<bool> isOn,
               QWidget* parent = nullptr);
    bool isOn() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void follow();

    std::string title_, subtitle_, symbol_;
    Setting<bool> setting_;
    GlassLook look_;
};

} // namespace Kestrova::UI
