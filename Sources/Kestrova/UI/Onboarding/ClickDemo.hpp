#pragma once
// The Click step: its copy (title, the two tasks, the closing note) and the fake "Mail" window
// whose nine elements get Click-mode chips while the demo's Click mode is open. The page only
// draws: every key is the demo model's. Each element reports where it lies in the window's content
// whenever it moves, resizes or is laid out; a chip is drawn only over an element with a reported
// place. Main thread only.

#include "Kestrova/Onboarding/DemoModels.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/UI/Animation.hpp"

#include <QLabel>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kestrova::UI {

class DemoWindow;
class PulsingBadge;
class TaskList;

class ClickCopy final : public QWidget {
  public:
    ClickCopy(std::shared_ptr<OnboardingModel> model, std::shared_ptr<ClickDemoModel> demo,
              QWidget* parent = nullptr);
    ~ClickCopy() override;
    TaskList* tasks() const { return tasks_; }
    QWidget* note() const { return note_; }

  private:
    void refresh();

    std::shared_ptr<ClickDemoModel> demo_;
    Observable::Token token_ = 0;
    TaskList* tasks_;
    QWidget* note_;
};

// One element of the fake window: a toolbar or pane control, a sidebar row, or the search field.
class DemoElement final : public QWidget {
  public:
    enum class Kind { control, row, search };
    static constexpr double kPressedScale = 0.95, kFlashSeconds = 0.15;
    DemoElement(Kind kind, std::string name, std::string symbol, std::string title,
                QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setFlashed(bool flashed);
    bool flashed() const { return flashed_; }
    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    // The face's scale and the accent's share of its ground, as they stand now.
    double scale() const;
    double accentShare() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Kind kind_;
    std::string name_, symbol_, title_;
    bool flashed_ = false;
    Timed flash_;
    Ticker ticker_;
};

class ClickDemo final : public QWidget {
  public:
    static constexpr double kLayerFade = 0.12;
    static constexpr double kSearchWidth = 190;

    explicit ClickDemo(std::shared_ptr<ClickDemoModel> demo, QWidget* parent = nullptr);
    ~ClickDemo() override;

    // Element name to its rectangle in the content's coordinates, as last reported.
    const std::map<std::string, QRectF>& frames() const { return frames_; }
    DemoElement* element(const std::string& name) const;
    // The chips drawn now, in `ids` order (later ones above), by element name.
    std::vector<std::pair<std::string, PulsingBadge*>> chips() const;
    double layerOpacity() const;
    QLabel* log() const { return log_; }
    DemoWindow* window() const { return window_; }
    // The widget the chips' places are measured in.
    QWidget* content() const { return content_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildMail();
    void report(DemoElement& element);
    void reportAll();
    void modelChanged();
    void placeChips();
    void fade();

    std::shared_ptr<ClickDemoModel> demo_;
    Observable::Token token_ = 0;
    DemoWindow* window_;
    QWidget* content_;
    QWidget* layer_;
    QLabel* log_ = nullptr;
    std::map<std::string, DemoElement*> elements_;
    std::map<std::string, QRectF> frames_;
    struct Chip {
        std::string label;
        int typed = 0;
        PulsingBadge* badge = nullptr;
    };
    std::map<std::string, Chip> chips_;
    Timed layerOpacity_;
    Ticker ticker_;
};

// The Click step's two columns for the steps' page table.
QWidget* makeClickCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* makeClickDemo(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);

} // namespace Kestrova::UI
