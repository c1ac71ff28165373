#pragma once
// The Scroll step: its copy (title, the three tasks, the closing line) and the fake "Messages"
// window with two panes, folders and messages, drawn at the demo model's offsets along the curve
// each move published. While the demo's Scroll mode is open each pane has its outline and its
// numbered badge. Rows have fixed heights, so the panes' contents are exactly the heights the
// model limits its offsets by. Main thread only.

#include "Kestrova/Onboarding/DemoModels.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/UI/Animation.hpp"

#include <QWidget>

#include <array>
#include <memory>
#include <string>

namespace Kestrova::UI {

class DemoWindow;
class PulsingBadge;
class TaskList;

class ScrollCopy final : public QWidget {
  public:
    ScrollCopy(std::shared_ptr<OnboardingModel> model, std::shared_ptr<ScrollDemoModel> demo,
               QWidget* parent = nullptr);
    ~ScrollCopy() override;
    TaskList* tasks() const { return tasks_; }

  private:
    void refresh();

    std::shared_ptr<ScrollDemoModel> demo_;
    Observable::Token token_ = 0;
    TaskList* tasks_;
};

// One pane: a 300-point viewport over a column of rows, its outline and badge above.
class DemoPane final : public QWidget {
  public:
    static constexpr int kViewport = 300;
    static constexpr double kFolderRow = 38, kMessageRow = 46;

    DemoPane(int index, std::shared_ptr<ScrollDemoModel> demo, QWidget* parent = nullptr);
    ~DemoPane() override;
    // The offset drawn now, along the curve of the model's last move.
    double offset() const;
    QWidget* column() const { return column_; }
    // The rows, top to bottom.
    const std::vector<QWidget*>& rows() const { return rows_; }
    bool outlined() const;
    bool highlighted() const; // the selected pane's blue outline
    double glowOpacity() const;
    PulsingBadge* badge() const { return badge_; }
    double badgeOpacity() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

  private:
    void modelChanged();
    void place();

    int index_;
    std::shared_ptr<ScrollDemoModel> demo_;
    Observable::Token token_ = 0;
    QWidget* column_;
    QWidget* frame_; // the outline and glow, above the rows
    std::vector<QWidget*> rows_;
    PulsingBadge* badge_ = nullptr;
    Timed offset_;
    Timed glow_;
    Ticker ticker_;
    friend class PaneOutline;
};

class ScrollDemo final : public QWidget {
  public:
    explicit ScrollDemo(std::shared_ptr<ScrollDemoModel> demo, QWidget* parent = nullptr);
    DemoPane* pane(int index) const { return panes_[static_cast<size_t>(index)]; }
    DemoWindow* window() const { return window_; }

  private:
    DemoWindow* window_;
    std::array<DemoPane*, 2> panes_{};
};

QWidget* makeScrollCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* makeScrollDemo(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);

} // namespace Kestrova::UI
