#pragma once
// The screen of the onboarding's steps phase: a small header, the current step's text column and
// panel (from the page table), and the navigation row: Back (invisible and inert on the first
// step, but keeping its place), one dot per step, the skip link on the demo steps, and Continue,
// which takes Return. It keeps no state of its own: it follows the model, animating the dots with
// the transition the step changed in. Main thread only.

#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/UI/Animation.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace Kestrova::UI {

class GlassButton;

// A borderless button of text alone, in a colour at an opacity of its own.
class PlainButton final : public QAbstractButton {
  public:
    PlainButton(const QString& text, const QFont& font, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor color_;
    double opacity_ = 1;
};

// One capsule per step, the current one long and bright.
class StepDots final : public QWidget {
  public:
    static constexpr double kHeight = 7, kShort = 7, kLong = 22, kSpacing = 8;
    explicit StepDots(OnboardingStep current, QWidget* parent = nullptr);
    void setCurrent(OnboardingStep current, Transition transition);
    // Each dot's width and opacity as they stand now.
    std::vector<double> widths() const;
    std::vector<double> opacities() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<Timed> widths_, opacities_;
    Ticker ticker_;
};

// A change of step as the user sees it: the page that went fades out while the page that came
// fades in, along the step's transition. Both are drawn here, on the window's ground, over the
// live page, which stays beneath, laid out and working, and is drawn afresh every frame; so
// nothing inside a page is drawn through an opacity effect of its own.
class PageFade final : public QWidget {
  public:
    PageFade(QWidget* page, QWidget* parent);
    // `outgoing`: the page that went, as it was drawn last.
    void start(QImage outgoing, const Transition& transition);
    bool fading() const;
    // How far the page that came is faded in: 1 once no fade runs.
    double progress() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QImage incoming(double ratio) const;
    void finish();

    QWidget* page_;
    QImage outgoing_;
    Timed progress_{0, Curve::easeInOut, 1};
    Ticker ticker_;
};

class StepsView final : public QWidget {
  public:
    static constexpr int kMargin = 56, kLeftWidth = 380, kColumnSpacing = 44;

    explicit StepsView(std::shared_ptr<OnboardingModel> model, QWidget* parent = nullptr);
    ~StepsView() override;

    bool isTest() const;
    // Return, as the Continue button's default-action shortcut takes it.
    void pressContinue();

    struct Parts {
        QLabel* header;
        QWidget* left;  // the current page's text column, or none
        QWidget* right; // its panel, or none
        PlainButton* back;
        StepDots* dots;
        PlainButton* skip;
        GlassButton* next;
        QWidget* page;  // the content row, both columns
        PageFade* fade; // over the content row while a step change fades
    };
    const Parts& parts() const { return parts_; }

  protected:
    void resizeEvent(QResizeEvent*) override;

  private:
    void modelChanged();
    void showPage(const Transition& transition);
    void continueClicked();

    std::shared_ptr<OnboardingModel> model_;
    Observable::Token token_ = 0;
    OnboardingStep shown_;
    QHBoxLayout* content_;
    QWidget* leftHolder_;
    QWidget* rightHolder_;
    Parts parts_{};
};

// The model's transitions as the views' curves.
Curve curveOf(const Transition& transition);

} // namespace Kestrova::UI
