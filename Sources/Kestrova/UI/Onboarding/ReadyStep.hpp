#pragma once
// The ready step's artwork: a mock menu bar carrying the program's own idle glyph over a
// breathing ring, an arrow that bobs towards it, the two lines that say where the program lives,
// and the optional Safari card. The card follows the extension's state in Safari alone, asked
// again every 1.5 s while it is shown.

#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Platform/Dispatch.hpp"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace Kestrova::UI {

class GlassButton;

class SafariOnboardingCard final : public QWidget {
  public:
    static constexpr Platform::Duration kRefreshInterval = Platform::milliseconds(1500);

    explicit SafariOnboardingCard(QWidget* parent = nullptr);
    ~SafariOnboardingCard() override;

    const SafariBridge::ExtensionState& state() const { return state_; }
    bool refreshing() const { return timer_ != nullptr; }
    // Present while the extension is not on in Safari.
    GlassButton* turnOn() const { return turnOn_; }
    // Present while it is.
    QWidget* onInSafari() const { return onInSafari_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void setState(SafariBridge::ExtensionState state);
    void buildControl();

    SafariBridge::ExtensionState state_;
    QWidget* control_ = nullptr;
    GlassButton* turnOn_ = nullptr;
    QWidget* onInSafari_ = nullptr;
    std::unique_ptr<Platform::Timer> timer_; // while shown
};

class ReadyArt final : public QWidget {
  public:
    static constexpr int kWidth = 560;
    static constexpr double kPulseSeconds = 0.9;

    explicit ReadyArt(QWidget* parent = nullptr);
    ~ReadyArt() override;

    // 0 to 1 and back, from the moment the artwork came on screen; 0 before.
    double pulse() const;
    // The ring's scale and the accent's opacity behind the glyph, the arrow's vertical offset
    // (positive: down), as they are drawn now.
    double ringScale() const { return 1 + 0.25 * pulse(); }
    double ringOpacity() const { return 0.10 + 0.25 * pulse(); }
    double arrowOffset() const { return 3 - 6 * pulse(); }
    SafariOnboardingCard* card() const { return card_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    std::optional<Repeating> pulse_; // set once, when first shown
    SafariOnboardingCard* card_;
    Ticker ticker_;
};

} // namespace Kestrova::UI
