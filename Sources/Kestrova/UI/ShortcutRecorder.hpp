#pragma once
// Records a global shortcut ("cmd+shift+space") under a settings key from the next key pressed
// with its modifiers, shown as one line of key symbols, with a reset to the default.
//
// Keys are read from the platform's key-down events through a local monitor, by key code and
// modifier flags: the key's place, not the character the layout gives it, is what the session
// tap later matches, so a German or Russian layout records the key the shortcut fires on. The
// monitor is installed only while recording and swallows every key-down, so that Command-W or
// Command-[ is recorded rather than acted on; hiding or destroying the recorder removes it.

#include "Kestrova/Support/Settings.hpp"

#include "Platform/Application.hpp"

#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Platform {
class Event;
struct LocalMonitorToken;
} // namespace Platform

namespace Kestrova::UI {

// What a recorder does with a key-down: Esc cancels, a key with no name in the shortcut strings
// is let pass (the recording goes on), any other key is taken with the modifiers held.
struct RecordedKey {
    enum class Kind { escape, unnamed, named } kind;
    std::string name;      // for a named key: "j", "space", "["
    std::string modifiers; // "cmd+", "ctrl+", "opt+", "shift+", in that order; Caps Lock and Fn ignored
    static RecordedKey of(const Platform::Event& keyDown);
};

class SymbolButton;

// A recorder's one text in its capsule: the key or shortcut, or a prompt or "Not set" in the
// secondary ink, on a faint ground; while recording on the accent with an accent edge. Both
// recorders draw their button with it.
class RecorderCapsule final : public QPushButton {
  public:
    enum class State { value, prompt, recording };
    explicit RecorderCapsule(QWidget* parent);
    void display(const QString& text, State state);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void setColours(QColor text, QColor ground, QColor edge);
    QColor text_, ground_, edge_;
};

class ShortcutRecorder final : public QWidget {
  public:
    // Without a default, the value stored under the key now (registered defaults included) is the
    // one a reset restores; with neither, there is no reset.
    ShortcutRecorder(Setting<std::string> key, std::optional<std::string> defaultValue, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    bool recording() const { return recording_; }
    bool monitoring() const { return monitor_.installed(); }
    const std::string& value() const { return value_; }
    const std::optional<std::string>& defaultValue() const { return default_; }
    QPushButton* button() const { return button_; }
    QPushButton* resetButton() const;
    // The label's one text: the prompt, the shortcut's display, or "Not set".
    QString shownText() const;

    // The key-cap labels of a shortcut string, modifiers first in a fixed order.
    static std::vector<std::string> parts(const std::string& value);
    // One line: the modifiers' symbols, a space before a long key label, the key label; the Hyper
    // modifiers as "✦" when the display setting asks for it.
    static std::string display(const std::string& value);

    void start();
    void stop();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void redraw();
    std::optional<Platform::Event> take(const Platform::Event& keyDown);

    Setting<std::string> key_;
    std::optional<std::string> default_;
    std::string value_;
    bool recording_ = false;
    Platform::HeldLocalMonitor monitor_;
    QPushButton* button_;
    SymbolButton* reset_;
};

} // namespace Kestrova::UI
