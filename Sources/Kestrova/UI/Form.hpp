#pragma once
// The pieces of a grouped form, as the settings panes and the feedback form lay themselves out: a
// section of rows on a rounded light ground with an optional header and footer, and a switch.

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Kestrova::UI {

// A rounded rectangle painted behind the widget's children; a transparent border draws none.
class RoundedGround final : public QWidget {
  public:
    RoundedGround(QColor fill, QColor border, double radius, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor fill_, border_;
    double radius_;
};

// A box layout on `owner` with these margins and spacing.
template <class Layout> Layout* boxLayout(QWidget* owner, QMargins margins, int spacing) {
    auto* layout = new Layout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

class FormSection final : public QWidget {
  public:
    // An empty header shows none.
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);
    // A row, with a thin line between it and the row before; that line is returned (none for
    // the first row).
    QWidget* addRow(QWidget* row);
    // A row with its label on the left.
    void addLabelledRow(const QString& label, QWidget* field);
    // A row above the others that reaches the ground's edges, with no inset (a preview); the
    // ground's top corners are its to round.
    void setTopEdgeRow(QWidget* row);
    static constexpr double kCornerRadius = 8;
    // Shown under the rows, outside the ground.
    QLabel* footer() const { return footer_; }

  private:
    QVBoxLayout* ground_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

// Holds one part at its own height and takes only a share of it, 0 to 1, for a part that comes
// and goes: the part is cut off at the bottom, never squeezed.
class RevealBox final : public QWidget {
  public:
    explicit RevealBox(QWidget* part, QWidget* parent = nullptr);
    void setShown(double shown);
    double shown() const { return shown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent*) override;

  private:
    int partHeight(int width) const;
    QWidget* part_;
    double shown_ = 1;
};

class Switch final : public QAbstractButton {
  public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

  protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace Kestrova::UI
