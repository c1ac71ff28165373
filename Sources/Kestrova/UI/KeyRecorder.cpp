/*
 * Shows a bound key name on a button and replaces it with the next named key pressed. A click
 * enters start(), the monitor hands the key-down to take(), and that writes through the binding
 * and ends in stop(). The name itself is not kept here: refresh() derives the button's text and
 * the reset button's visibility from recording_ and the binding, so it has to run after either
 * changes.
 */
#include "Kestrova/UI/KeyRecorder.hpp"
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/ShortcutRecorder.hpp"
#include "Platform/Application.hpp"
#include "Platform/Events.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include <string_view>

namespace Kestrova::UI {

namespace {

struct DisplayEntry {
    std::string_view value;
    std::string_view shown;
};
constexpr DisplayEntry kDisplay[] = {
    {"space", "Space"}, {"return", "↩"}, {"tab", "⇥"}, {"delete", "⌫"},
    {"left", "←"},      {"right", "→"},  {"up", "↑"},  {"down", "↓"},
};

// Both what the reset button writes and what decides whether it is shown; its tooltip names this
// key too.
constexpr const char* kDefaultKey = "space";

} // namespace

std::string KeyRecorder::display(const std::string& value) {
    for (auto& entry : kDisplay)
        if (entry.value == value) return std::string(entry.shown);
    // A name outside the table is upper-cased, so "j" is shown as "J".
    return Look::text(value).toUpper().toStdString();
}

KeyRecorder::KeyRecorder(std::string key, TextBinding value, QWidget* parent)
    : QWidget(parent), key_(std::move(key)), value_(std::move(value)) {
    auto* row = boxLayout<QHBoxLayout>(this, {0, 0, 0, 0}, 8);
    button_ = new RecorderCapsule(this);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
    row->addWidget(button_);
    reset_ = new SymbolButton("arrow.counterclockwise", 12, this);
    reset_->setFixedSize(30, 30);
    reset_->setToolTip("Reset to Space");
    // A click on reset leaves the keyboard focus where it was.
    reset_->setFocusPolicy(Qt::NoFocus);
    static_cast<SymbolButton*>(reset_)->setGround(Look::ink(Look::Ink::primary, 0.09));
    QObject::connect(reset_, &QPushButton::clicked, this, [this] {
        value_.set(kDefaultKey);
        refresh();
    });
    row->addWidget(reset_);
    refresh();
}

KeyRecorder::~KeyRecorder() {
    // The child buttons still exist here, since QWidget deletes them after this body, so stop()
    // can refresh them.
    stop();
}

QString KeyRecorder::shownText() const {
    return recording_ ? QString("Press a key…") : Look::text(display(value_.get()));
}

void KeyRecorder::refresh() {
    static_cast<RecorderCapsule*>(button_)->display(
        shownText(), recording_ ? RecorderCapsule::State::recording : RecorderCapsule::State::value);
    reset_->setVisible(value_.get() != kDefaultKey);
}

void KeyRecorder::start() {
    recording_ = true;
    monitor_.install([this](const Platform::Event& keyDown) { return take(keyDown); });
    refresh();
}

void KeyRecorder::stop() {
    // Cleared before the refresh, so that the button goes back from the prompt to the value.
    recording_ = false;
    monitor_.remove();
    if (button_) refresh();
}

void KeyRecorder::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stop();
}

std::optional<Platform::Event> KeyRecorder::take(const Platform::Event& keyDown) {
    // Esc cancels and a key without a name ends with no change; held modifiers are not part of it.
    auto key = RecordedKey::of(keyDown);
    // Written before stop(), whose refresh then shows the new name.
    if (key.kind == RecordedKey::Kind::named) value_.set(key.name);
    stop();
    return std::nullopt;
}

} // namespace Kestrova::UI
