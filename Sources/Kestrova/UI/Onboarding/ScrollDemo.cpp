/*
 * Draws both halves of the Scroll step from one shared ScrollDemoModel: a task list that ticks off
 * as the demo is used, and a mock window with two scrollable panes. Each half observes the model
 * and redraws from its state, so neither calls the other. A pane turns a new target offset into a
 * timed move, and its ticker shifts a fixed column of rows until offset and glow settle. Observers
 * are removed in the destructors, because their callbacks capture `this`.
 */
#include "Kestrova/UI/Onboarding/ScrollDemo.hpp"

#include "Kestrova/Keys/ShortcutFormat.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/DemoParts.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace Kestrova::UI {

using OnboardingInk::white;

namespace {

constexpr std::array<int, 2> kWidths{170, 400};
// Indexed by pane: 0 holds the folders, 1 the messages. With the fixed row heights the columns are
// 18 × 38 = 684 and 30 × 46 = 1380 points, so 384 and 1080 points lie beyond the 300-point
// viewport.
constexpr std::array<int, 2> kRowCounts{18, 30};

// A folder row, exactly 38 points high.
class FolderRow final : public QWidget {
  public:
    FolderRow(int number, QWidget* parent) : QWidget(parent), number_(number) {
        setFixedHeight(static_cast<int>(DemoPane::kFolderRow));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(white(0.8));
        painter.setFont(Look::Symbols::font(13));
        painter.drawText(QRectF(12, 0, 18, height()), Qt::AlignCenter,
                         Look::Symbols::glyph("folder").value_or(""));
        painter.setFont(Look::font(Font{13}));
        // Starts at 38 and is 50 narrower than the row, which leaves 12 points on the right: in a
        // 170-point row the text runs from 38 to 158.
        painter.drawText(QRectF(12 + 18 + 8, 0, width() - 50, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QString("Folder %1").arg(number_));
    }

  private:
    int number_;
};

// A message row, exactly 46 points high whatever the fonts need.
class MessageRow final : public QWidget {
  public:
    MessageRow(int number, QWidget* parent) : QWidget(parent), number_(number) {
        setFixedHeight(static_cast<int>(DemoPane::kMessageRow));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont title = Look::font(Font{13, FontWeight::Semibold});
        QFont preview = Look::font(Font{12});
        double titleHeight = QFontMetricsF(title).height(), previewHeight = QFontMetricsF(preview).height();
        // Centres the two lines and the 2 points between them as one block. Heights of 16 and 15
        // give (46 - 33) / 2 = 6.5. Fonts too tall for the row make this negative, and the block
        // then overhangs both edges equally.
        double top = (height() - titleHeight - 2 - previewHeight) / 2;
        painter.setFont(title);
        painter.setPen(white(0.9));
        painter.drawText(QRectF(14, top, width() - 28, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString("Message %1").arg(number_));
        painter.setFont(preview);
        painter.setPen(white(0.45));
        painter.drawText(QRectF(14, top + titleHeight + 2, width() - 28, previewHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, "A short preview of what this message says.");
    }

  private:
    int number_;
};

} // namespace

// The outline and its glow, drawn above the rows.
class PaneOutline final : public QWidget {
  public:
    // A plain reference is enough: the pane is this widget's parent and deletes it.
    explicit PaneOutline(DemoPane& pane) : QWidget(&pane), pane_(pane) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!pane_.outlined()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape(rect());
        if (double glow = pane_.glowOpacity(); glow > 0) {
            QColor blue = Look::color(SystemColors::Dark::blue);
            blue.setAlphaF(static_cast<float>(glow));
            QPainterPathStroker edge;
            edge.setWidth(2.5);
            // The glow falls inside the pane: the frame's own rectangle clips what lies outside.
            Look::paintShadow(painter,
                              edge.createStroke(Look::continuousRect(shape.adjusted(1, 1, -1, -1), 12)), blue,
                              10, 0);
        }
        bool selected = pane_.highlighted();
        Look::strokeInside(painter, shape, 12, selected ? Look::color(SystemColors::Dark::blue) : white(0.45),
                           selected ? 2.5 : 1.5);
    }

  private:
    DemoPane& pane_;
};

// ScrollCopy -----------------------------------------------------------------------------------------

ScrollCopy::ScrollCopy(std::shared_ptr<OnboardingModel>, std::shared_ptr<ScrollDemoModel> demo,
                       QWidget* parent)
    : QWidget(parent), demo_(std::move(demo)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new StepTitle("arrow.up.and.down", "Scroll without the mouse",
                      "Scroll mode outlines every scrollable area. Pick one, then move with the keys. The "
                      "motion is smooth and stops right where you let go.",
                      this));
    column->addSpacing(6);
    tasks_ = new TaskList({}, this);
    column->addWidget(tasks_);
    column->addSpacing(8);
    column->addWidget(copyLabel("Esc leaves Scroll mode. gg jumps to the top, \u21E7 speeds up.",
                                Look::font(Font{12}), 0.45, this));
    // The callback serves later changes; the direct call fills the list, which was created empty.
    token_ = demo_->observe([this] { refresh(); });
    refresh();
}

ScrollCopy::~ScrollCopy() {
    demo_->removeObserver(token_);
}

// One scroll stands for the first two tasks, so they stay ticked after the mode is closed or the
// selection cleared. The last task needs a third scroll: at scrolls() == 2 it is still open, at 3
// it is done.
void ScrollCopy::refresh() {
    bool scrolled = demo_->scrolls() > 0;
    tasks_->setItems({
        {"Open Scroll mode", demo_->active() || scrolled, ShortcutFormat::caps("cmd+shift+j", false)},
        {"Pick an area", demo_->selected().has_value() || scrolled, {"1", "2"}},
        {"Scroll it a few times", demo_->scrolls() > 2, {"j", "k", "d", "u", "G"}},
    });
}

// DemoPane -------------------------------------------------------------------------------------------

DemoPane::DemoPane(int index, std::shared_ptr<ScrollDemoModel> demo, QWidget* parent)
    : QWidget(parent), index_(index), demo_(std::move(demo)),
      offset_(0, Curve::linear, demo_->offsets()[static_cast<size_t>(index)]), glow_(0.15, Curve::easeOut, 0),
      ticker_([this] { place(); },
              [this] {
                  // Both values have to settle before the ticking may end; checking one alone
                  // could leave the other stuck halfway.
                  auto now = Platform::Clock::now();
                  return !offset_.settled(now) || !glow_.settled(now);
              },
              [this] { return isVisible(); }) {
    int width = kWidths[static_cast<size_t>(index)];
    setFixedSize(width, kViewport);
    column_ = new QWidget(this);
    auto* rows = new QVBoxLayout(column_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int number = 1; number <= kRowCounts[static_cast<size_t>(index)]; ++number) {
        QWidget* row = index == 0 ? static_cast<QWidget*>(new FolderRow(number, column_))
                                  : static_cast<QWidget*>(new MessageRow(number, column_));
        rows->addWidget(row);
        rows_.push_back(row);
    }
    double height = index == 0 ? kFolderRow * kRowCounts[0] : kMessageRow * kRowCounts[1];
    // Exactly the sum of the row heights, so the layout has no slack to spread and each row's top
    // stays a multiple of its height.
    column_->setFixedSize(width, static_cast<int>(height));
    frame_ = new PaneOutline(*this);
    frame_->setGeometry(rect());
    badge_ = new PulsingBadge(
        false, PulsingBadge::Anchor::topLeading,
        std::make_unique<LabelChip>(std::to_string(index + 1), demoLabelStyle(), demoLabelFontSize(), 0),
        this);
    badge_->placeAnchor({12, 12});
    token_ = demo_->observe([this] { modelChanged(); });
    modelChanged();
    place();
}

DemoPane::~DemoPane() {
    demo_->removeObserver(token_);
}

bool DemoPane::event(QEvent* event) {
    // The viewport clips the column: everything outside the 300 points is not drawn.
    if (event->type() == QEvent::Resize && frame_) frame_->setGeometry(rect());
    return QWidget::event(event);
}

double DemoPane::offset() const {
    return offset_.value(Platform::Clock::now());
}

bool DemoPane::outlined() const {
    return demo_->active();
}

// An empty selection equals no index, so with nothing picked neither pane is highlighted.
bool DemoPane::highlighted() const {
    return demo_->active() && demo_->selected() == index_;
}

// The glow goes out at once when the pane loses the highlight, even while glow_ is still easing
// back to 0.
double DemoPane::glowOpacity() const {
    return highlighted() ? glow_.value(Platform::Clock::now()) : 0;
}

// With pane 0 picked, its badge stays at 1 and the badge of pane 1 drops to 0.7; with nothing
// picked both are at 1.
double DemoPane::badgeOpacity() const {
    if (!demo_->active()) return 0;
    auto selected = demo_->selected();
    return !selected || *selected == index_ ? 1 : 0.7;
}

// Runs on each notification, whatever changed. Comparing targets first keeps a pulse or a new
// selection from restarting a move that is under way.
void DemoPane::modelChanged() {
    auto now = Platform::Clock::now();
    double target = demo_->offsets()[static_cast<size_t>(index_)];
    if (target != offset_.target()) {
        auto transition = demo_->offsets.transition();
        double seconds = transition.animated() ? transition.seconds : 0;
        // The new move starts from the offset on show, not from the old target: if a move from 0
        // to 120 has reached 60 when the target becomes 200, the pane goes on from 60.
        offset_ = Timed(seconds, curveOf(transition), offset_.value(now));
        offset_.retarget(target, now);
    }
    double glow = highlighted() && demo_->pulse() ? 0.45 : 0;
    if (glow != glow_.target()) glow_.retarget(glow, now);
    badge_->setOn(demo_->active() && !demo_->selected());
    badge_->setVisible(demo_->active());
    badge_->setOpacity(badgeOpacity());
    badge_->raise();
    // The ticker drives the coming frames; place() shows the present state now, without waiting
    // for a tick.
    ticker_.kick();
    place();
}

void DemoPane::place() {
    // Scrolling shifts the whole column up inside the clipping pane, in whole points: an offset of
    // 100.6 puts it at y = -101.
    column_->move(0, -static_cast<int>(std::lround(offset())));
    // From bottom to top the order is rows, outline, badge, so the badge has to be raised last.
    frame_->raise();
    badge_->raise();
    // The outline reads its state from the pane only when it paints, so each change needs a
    // repaint.
    frame_->update();
}

void DemoPane::paintEvent(QPaintEvent*) {}

// ScrollDemo -----------------------------------------------------------------------------------------

ScrollDemo::ScrollDemo(std::shared_ptr<ScrollDemoModel> demo, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    constexpr int spacing = 18;
    // Centred in the window, 18 points around: what the 640 points leave goes to both sides.
    int side = (DemoWindow::kWidth - kWidths[0] - kWidths[1] - spacing) / 2;
    // In 640 points each side gets (640 - 170 - 400 - 18) / 2 = 26.
    row->setContentsMargins(side, spacing, side, spacing);
    row->setSpacing(spacing);
    for (int index = 0; index < 2; ++index) {
        // Both panes share one model, so picking one also changes the highlight and badge of the
        // other.
        panes_[static_cast<size_t>(index)] = new DemoPane(index, demo, content);
        row->addWidget(panes_[static_cast<size_t>(index)], 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    column->addStretch(1);
    window_ = new DemoWindow("Messages", content, this);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(window_, 0, Qt::AlignCenter);
}

// Has the PageMaker signature that the step table needs. This and makeScrollDemo must pass the
// same model->scroll, or the tasks would not follow the panes.
QWidget* makeScrollCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent) {
    return new ScrollCopy(model, model->scroll, parent);
}

QWidget* makeScrollDemo(const std::shared_ptr<OnboardingModel>& model, QWidget* parent) {
    return new ScrollDemo(model->scroll, parent);
}

} // namespace Kestrova::UI
