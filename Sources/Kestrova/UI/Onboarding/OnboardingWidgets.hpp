#pragma once
// The small views the onboarding's steps share, all light on the window's dark ground: a step's
// heading with its glass icon tile, a shortcut as key caps, the animated checklist of a demo and
// the fake application window that frames a demo. They hold no model and read no settings.

#include "Kestrova/UI/Animation.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Platform/Dispatch.hpp"

#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;

namespace Kestrova::UI {

// The onboarding's inks: white at graded opacities, the system's dark greens and yellows.
namespace OnboardingInk {
QColor white(double opacity = 1);
QColor green(double opacity = 1);
QColor yellow(double opacity = 1);
QColor red(double opacity = 1);
} // namespace OnboardingInk

// A step's heading: a symbol on a 46-point glass tile, the title, and the wrapped text below.
class StepTitle final : public QWidget {
  public:
    StepTitle(std::string symbol, std::string title, std::string text, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return text_; }
    const std::string& symbol() const { return symbol_; }

  private:
    std::string symbol_;
    QLabel* title_;
    QLabel* text_;
};

// A shortcut string as its key caps, 5 points apart, one cap per label `ShortcutFormat::caps` gives.
class ShortcutCaps final : public QWidget {
  public:
    ShortcutCaps(std::string value, bool includeShift, QWidget* parent = nullptr);
    void setValue(std::string value, bool includeShift);
    // The caps' labels, in order.
    std::vector<std::string> labels() const { return labels_; }

  private:
    QHBoxLayout* row_;
    std::vector<std::string> labels_;
};

// One checklist row: the mark (with its completion burst), the text, and while the row is current
// its key caps. The current row breathes (a reversing 0.9 s pulse of its fill, its border and its
// caps, which grow by 6 %); turning done bursts once, with the level-change haptic, and leaves
// nothing of the burst 0.8 s later; the mark bounces whenever done changes. The caps are drawn
// dark, as everything on the onboarding's ground is.
class TaskRow final : public QWidget {
  public:
    struct State {
        bool done = false;
        std::string text;
        bool current = false;
        std::vector<std::string> keys;
        bool operator==(const State&) const = default;
    };
    static constexpr double kPulse = 0.9, kBurst = 0.6, kBurstEnds = 0.8, kBurstReach = 20;
    static constexpr double kKeysGlow = 1.06, kBounce = 0.5;

    explicit TaskRow(State state, QWidget* parent = nullptr);
    ~TaskRow() override;
    void setState(State state);
    const State& state() const { return state_; }

    bool glow() const { return glow_; }
    bool armed() const { return armed_; }
    bool burst() const { return burst_; }
    // Whether the key caps are shown.
    bool showsKeys() const;
    QLabel* textLabel() const { return text_; }
    // The fill's and the border's opacity as they stand now (0: not drawn).
    double fillOpacity() const;
    double borderOpacity() const;
    // The key caps' scale about their centre, and the mark's (its spring and its bounce), now.
    double keysScale() const;
    double markScale() const;
    // Where the key caps stand at scale 1, in the row's coordinates.
    QRectF keysFrame() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

  private:
    void startPulse();
    void doneChanged();
    void restyle();
    bool moving() const;

    State state_;
    bool glow_ = false, armed_ = false, burst_ = false;
    Platform::Clock::time_point pulseStart_{};
    EaseOut burstProgress_{kBurst, 0};
    Spring markScale_;
    Timed bounce_{0, Curve::linear, 1}; // the bounce's progress, 0 to 1
    GlassLook look_;
    QLabel* text_;
    QWidget* keys_; // the caps' place
    std::shared_ptr<Platform::Cancellable> burstEnd_;
    Ticker ticker_;
};

// The demo's checklist: the first item not done is current; when all are done none is.
class TaskList final : public QWidget {
  public:
    struct Item {
        std::string text;
        bool done = false;
        std::vector<std::string> keys;
        bool operator==(const Item&) const = default;
    };
    explicit TaskList(std::vector<Item> items = {}, QWidget* parent = nullptr);
    // Rows keep their place (and their animation) by position.
    void setItems(std::vector<Item> items);
    const std::vector<TaskRow*>& rows() const { return rows_; }

  private:
    std::vector<TaskRow*> rows_;
};

// A fake application window, 640 × 392 points whatever its content asks for: a 38-point title
// bar with the three window buttons and the title, a hairline, and the demo below.
class DemoWindow final : public QWidget {
  public:
    static constexpr int kWidth = 640, kHeight = 392, kTitleBar = 38;
    static constexpr double kRadius = 14;
    DemoWindow(std::string title, QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    const std::string& title() const { return title_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    std::string title_;
    QWidget* content_;
};

} // namespace Kestrova::UI
