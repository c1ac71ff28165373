#pragma once
// The onboarding window's content: the dark ground with its grain, the intro movie with its Skip
// button in the video phase, and the steps after it, the one fading into the other over 0.9 s.
// Return reaches the steps' Continue button. Main thread only.

#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Platform/MoviePlayer.hpp"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace Kestrova::UI {

class StepsView;

// The intro movie, filling its view (cropped to keep its shape). `onEnd` is called once, when the
// movie ended or cannot be played; the player stops and its end notice goes with the view.
class IntroVideo final : public QWidget {
  public:
    static constexpr double kPlaybackDelay = 0.3;
    static constexpr const char* kResource = "Kestrova-intro";
    static constexpr const char* kExtension = "mp4";

    explicit IntroVideo(std::function<void()> onEnd, QWidget* parent = nullptr);
    ~IntroVideo() override;
    const std::shared_ptr<Platform::MoviePlayer>& player() const { return player_; }
    // Drawn at this opacity, over the steps it fades into.
    void setOpacity(double opacity);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void ended();

    std::function<void()> onEnd_;
    std::shared_ptr<Platform::MoviePlayer> player_;
    bool ended_ = false;
    double opacity_ = 1;
};

class OnboardingRoot final : public QWidget {
  public:
    static constexpr double kGrainOpacity = 0.5, kPhaseFade = 0.9;

    explicit OnboardingRoot(std::shared_ptr<OnboardingModel> model, QWidget* parent = nullptr);
    ~OnboardingRoot() override;

    // Ends the video phase (once; later calls change nothing).
    void endVideo();
    const std::shared_ptr<OnboardingModel>& model() const { return model_; }
    StepsView* steps() const { return steps_; }
    IntroVideo* video() const { return video_; }
    QAbstractButton* skipButton() const { return skip_; }
    // The window's ground (its colour and grain) over `area`, in this view's coordinates.
    void paintGround(QPainter& painter, const QRect& area) const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void modelChanged();
    void showSteps(Transition transition);
    void fade();

    std::shared_ptr<OnboardingModel> model_;
    Observable::Token token_ = 0;
    QPointer<IntroVideo> video_;
    QPointer<QAbstractButton> skip_;
    StepsView* steps_ = nullptr;
    Timed phaseFade_{0, Curve::easeInOut, 1};
    Ticker ticker_;
};

} // namespace Kestrova::UI
