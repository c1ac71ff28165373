#pragma once
// Records one key, without modifiers, into a bound key name ("space", "j"). While recording, a
// local key-down monitor takes every key-down by its key code: Esc cancels, a key without a name
// ends the recording with no change, any other key is written; none of them reaches a control.
// The monitor exists only while recording; a click on the button, hiding or destroying the view
// removes it.

#include "Platform/Application.hpp"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QPushButton;

namespace Platform {
class Event;
}

namespace Kestrova::UI {

// A text value as a control reads and writes it.
struct TextBinding {
    std::function<std::string()> get;
    std::function<void(std::string)> set;
};

class KeyRecorder final : public QWidget {
  public:
    // `key` names the settings key the binding stands for.
    KeyRecorder(std::string key, TextBinding value, QWidget* parent = nullptr);
    ~KeyRecorder() override;

    bool recording() const { return recording_; }
    // The recorder button's text: the prompt while recording, else the key's display name.
    QString shownText() const;
    QPushButton* button() const { return button_; }
    QPushButton* resetButton() const { return reset_; }
    // How a key name is shown: symbols for the named keys, anything else upper-cased.
    static std::string display(const std::string& value);
    // Whether the key-down monitor is installed.
    bool monitoring() const { return monitor_.installed(); }
    // Shows the binding's value again (after it changed elsewhere).
    void refresh();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void start();
    void stop();
    std::optional<Platform::Event> take(const Platform::Event& keyDown);

    std::string key_;
    TextBinding value_;
    bool recording_ = false;
    Platform::HeldLocalMonitor monitor_;
    QPushButton* button_;
    QPushButton* reset_;
};

} // namespace Kestrova::UI
