#pragma once
// The controls the settings windows are made of besides the glass ones: a pop-up button, a text
// field (the search field with its magnifier and clear button), a stepper of arrows, the bordered
// push button, an overlay scroll bar, the segmented control and a slider. Each paints itself with
// the look's colours, corners and fonts in both looks and both appearances; none shows the
// toolkit's own style.
//
// They derive from the toolkit's classes so that the code driving them (signals, values, tests
// clicking them) stays as it is; only what is drawn is ours.

#include "Kestrova/UI/Glass.hpp"
#include "Platform/Dispatch.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <string_view>
#include <vector>

class QAbstractScrollArea;
class QButtonGroup;

namespace Kestrova::UI {

// A rounded button showing the chosen title and a small up-down chevron; its menu is drawn as the
// system draws menus: a rounded translucent panel, a check mark at the chosen item, the hovered
// item on the accent.
class PopUpButton final : public QComboBox {
  public:
    explicit PopUpButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void showPopup() override;
    void hidePopup() override;
    // The menu while it is open.
    QWidget* menu() const { return menu_; }
    // Chooses an item as a click in the menu does: sets it and tells `activated`.
    void choose(int index);
    void setHoveredForTesting(bool hovered) {
        hovered_ = hovered;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override {
        hovered_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovered_ = false;
        update();
    }
    void mousePressEvent(QMouseEvent*) override;

  private:
    GlassLook look_;
    bool hovered_ = false;
    QWidget* menu_ = nullptr;
};

// A rounded single-line field; as a search field it shows a magnifier before the text and a clear
// button after it while there is text.
class TextField : public QLineEdit {
  public:
    enum class Kind { plain, search, bare };
    explicit TextField(Kind kind = Kind::plain, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    QWidget* clearButton() const { return clear_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    Kind kind_;
    QWidget* clear_ = nullptr;
};

// Two arrows, one above the other, stepping a value held elsewhere on screen (the row's title
// shows it); the value itself is not drawn.
class Stepper final : public QSpinBox {
  public:
    explicit Stepper(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    GlassLook look_;
    int pressed_ = 0; // +1 the upper arrow, -1 the lower
};

// The plain bordered push button: a white rounded face with a hairline before version 26, a grey
// capsule from it on.
class PushButton final : public QPushButton {
  public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    GlassLook look_;
};

// A thin knob over the content's edge, no arrows and no track of its own space; it shows while the
// content scrolls or the pointer is over it and fades a moment after.
class OverlayScrollBar final : public QScrollBar {
  public:
    static constexpr double kWidth = 7, kShownFor = 1.0; // points, seconds
    explicit OverlayScrollBar(QWidget* parent = nullptr);
    ~OverlayScrollBar() override;
    // Puts a bar over the area's right edge in place of its own, which stays hidden and keeps
    // the range; answers the bar.
    static OverlayScrollBar* attach(QAbstractScrollArea& area);
    bool shown() const { return shown_; }
    void flash();

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();
    bool shown_ = false, hovered_ = false;
    QAbstractScrollArea* area_ = nullptr;
    std::unique_ptr<Platform::Timer> fade_;
};

// A row of segments on a rounded track, the chosen one raised on a white (dark: grey) face.
// Exclusive unless told otherwise, when a value outside the segments may choose none.
class SegmentedControl final : public QWidget {
  public:
    SegmentedControl(const std::vector<QString>& titles, bool exclusive = true, QWidget* parent = nullptr);
    const std::vector<QAbstractButton*>& segments() const { return segments_; }
    QButtonGroup* group() const { return group_; }
    // Equal segments at least this wide.
    void setSegmentWidth(int width);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<QAbstractButton*> segments_;
    QButtonGroup* group_;
};

// A horizontal slider: a thin track, the part before the knob in the accent, a round knob (a
// capsule of glass from version 26). A press anywhere on the track moves the knob there and drags
// it; the arrow keys step it. A value set by the program never tells `sliderMoved`.
class Slider final : public QSlider {
  public:
    explicit Slider(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the knob's centre stands for `value`, in the slider's own coordinates.
    QPointF pointOf(int value) const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // The wheel scrolls what holds the slider, as on the system: a pane scrolled past a slider
    // does not change it.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

  private:
    QRectF track() const;
    QSizeF knob() const;
    int valueAt(double x) const;
    GlassLook look_;
};

} // namespace Kestrova::UI

namespace Kestrova::UI {

// A borderless button of one symbol (reset, clear); a faint round ground while pressed or hovered,
// or a ground of its own at rest when given one.
class SymbolButton final : public QPushButton {
  public:
    SymbolButton(std::string_view symbol, double size, QWidget* parent = nullptr);
    void setGround(QColor ground);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor ground_ = Qt::transparent;
};

} // namespace Kestrova::UI

namespace Kestrova::UI {

// A disclosure: a chevron turning down when open, and its title; never a pressed-in button.
class Disclosure final : public QAbstractButton {
  public:
    explicit Disclosure(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace Kestrova::UI
