#pragma once
// The Hyper key step's rules that hold whatever draws them: the Esc row's name for a key, and
// what one key-down makes of a shortcut field that is recording. The step writes no setting:
// every choice goes into the onboarding's model, which saves them when the user finishes.

#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Platform/Application.hpp"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAbstractButton;
class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

namespace Kestrova::UI {
class KeyRecorder;
class RevealBox;
}

namespace Kestrova::UI::HyperStep {

// The key in the Esc row's title: "space" is "Space", "return" "↩", "tab" "⇥", "delete" "⌫";
// any other name upper-cased ("left" is "LEFT", not an arrow).
std::string escKeyName(std::string_view key);

// What a key-down does to a recording shortcut field. Every key-down it sees is swallowed.
struct Recorded {
    enum class Kind {
        stop,    // Esc: recording ends, the value stays
        ignored, // a key without a name, or (without Hyper) no modifier: recording goes on
        value,   // the new value; recording ends
    };
    Kind kind = Kind::ignored;
    std::string value;
    bool operator==(const Recorded&) const = default;
};
// With Hyper on, Control, Option and Command held are ignored and the value is Hyper's
// ("ctrl+opt+cmd", then "shift" with Include Shift or with Shift held); without it, the modifiers
// held in the order ctrl, opt, cmd, shift.
Recorded recordKey(std::uint16_t keyCode, std::uint64_t flags, bool hyperOn, bool includeShift);

} // namespace Kestrova::UI::HyperStep

namespace Kestrova::UI {

class ShortcutCaps;

// One shortcut of the model (`clickShortcut` or `scrollShortcut`), recorded from the key pressed
// through a local key-down monitor of its own; with Hyper on it builds Hyper's shortcuts by
// itself. Recording ends with a second click, Esc, an accepted key, or the field going.
class OBShortcutField final : public QWidget {
  public:
    using Value = Observable::Published<std::string> OnboardingModel::*;
    OBShortcutField(std::shared_ptr<OnboardingModel> model, Value value, QWidget* parent = nullptr);
    ~OBShortcutField() override;

    void start();
    void stop();
    bool recording() const { return recording_; }
    bool monitoring() const { return monitor_.installed(); }
    QPushButton* button() const { return button_; }
    // "Press a key…" while recording, else the caps' labels joined by spaces.
    std::string shownText() const;
    // Shows the model's value again (after it changed elsewhere).
    void refresh();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    std::optional<Platform::Event> take(const Platform::Event& keyDown);
    // Ends a recording without redrawing.
    void end();

    std::shared_ptr<OnboardingModel> model_;
    Value value_;
    bool recording_ = false;
    Platform::HeldLocalMonitor monitor_;
    QPushButton* button_;
    QLabel* prompt_ = nullptr;
    ShortcutCaps* caps_ = nullptr;
};

// The step's right-hand panel: the Hyper switch, the Hyper-only rows while it is on, and the two
// shortcut fields. Everything is written into the model; nothing into the settings. The Hyper-only
// rows come and go with Hyper, easing in and out over 0.2 s on the platform's clock: they grow
// from nothing and fade in, or shrink and fade out, and the panel with them.
class HyperPanel final : public QWidget {
  public:
    static constexpr int kWidth = 560;
    static constexpr double kHyperEase = 0.2;
    explicit HyperPanel(std::shared_ptr<OnboardingModel> model, QWidget* parent = nullptr);
    ~HyperPanel() override;

    struct Parts {
        QAbstractButton* hyper = nullptr;
        QComboBox* source = nullptr; // while Hyper is on
        QAbstractButton* includeShift = nullptr;
        QLabel* escTitle = nullptr;
        QAbstractButton* hyperEsc = nullptr;
        KeyRecorder* escKey = nullptr; // while Hyper as Esc is on too
        OBShortcutField* click = nullptr;
        OBShortcutField* scroll = nullptr;
    };
    const Parts& parts() const { return parts_; }
    // The Esc row's title: "Hyper + Space acts as Esc".
    std::string escTitle() const;
    // The Hyper-only rows' share of their height, 0 to 1, and whether it is on its way.
    double reveal() const;
    bool animating() const;
    // The height the Hyper-only rows take now, and the height they take shown whole; 0 while
    // they are gone. Rows on their way out are still there, with their controls.
    int hyperRowsHeight() const;
    int hyperRowsFullHeight() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

  private:
    void modelChanged();
    void build();
    void applyReveal();
    void frame();
    // The rows gone out of sight are taken away, the rest left as they are.
    void dropHyperRows();

    std::shared_ptr<OnboardingModel> model_;
    Observable::Token token_;
    bool builtHyperOn_, builtHyperEsc_;
    Parts parts_;
    QWidget* rows_ = nullptr;
    RevealBox* hyperRows_ = nullptr;         // while Hyper is on, or on its way out
    QGraphicsOpacityEffect* fade_ = nullptr; // while they move
    EaseInOut reveal_;
    Ticker ticker_;
};

// The three steps' pages for the steps frame.
QWidget* hyperCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* hyperPanel(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* permissionsCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* permissionsPanel(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* readyCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* readyArt(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);

} // namespace Kestrova::UI
