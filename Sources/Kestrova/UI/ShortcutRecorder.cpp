/*
 * Turns a key press into a stored text such as "cmd+shift+k" and draws that text as key symbols in
 * a capsule button with a reset button beside it. Pressing the capsule installs a key monitor,
 * which hands each key press to `take`. A key with a known name is written to the settings and
 * ends the recording, Escape ends it without a change, and other keys leave it waiting. `value_`
 * and `recording_` hold the state, and `redraw` derives the capsule's text, its colours and the
 * reset button's visibility from them, so it has to follow a change to either.
 */
#include "Kestrova/UI/ShortcutRecorder.hpp"

#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/PaneParts.hpp"
#include "Platform/Application.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <array>
#include <string_view>

namespace Kestrova::UI {

namespace {

// Modifier spellings in the order they are shown; the index is the sort key, so the spellings of
// one modifier stand next to each other.
constexpr std::array<std::string_view, 8> kRanks = {"ctrl", "control", "opt", "option",
                                                    "alt",  "shift",   "cmd", "command"};

// Ignores case. A piece that is no modifier gets 8, the table's size, and so sorts after the
// modifiers.
int rank(const std::string& piece) {
    auto lower = Unicode::lowercased(piece);
    for (size_t index = 0; index < kRanks.size(); ++index)
        if (kRanks[index] == lower) return static_cast<int>(index);
    return static_cast<int>(kRanks.size());
}

struct Label {
    std::string_view piece;
    std::string_view shown;
};
// Keyed by lowercase spelling, as `parts` lowercases a piece before looking it up.
constexpr Label kLabels[] = {
    {"cmd", "⌘"},  {"command", "⌘"}, {"shift", "⇧"}, {"ctrl", "⌃"}, {"control", "⌃"}, {"opt", "⌥"},
    {"option", "⌥"}, {"alt", "⌥"},   {"space", "Space"}, {"return", "↩"}, {"esc", "⎋"}, {"tab", "⇥"},
    {"left", "←"}, {"right", "→"},   {"up", "↑"},     {"down", "↓"},
};

// Splits at '+' and drops empty pieces: "cmd++k" gives "cmd" and "k", and an empty value gives
// none. A '+' can therefore never be a piece itself.
std::vector<std::string> pieces(std::string_view value) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find('+', start);
        if (end == std::string_view::npos) end = value.size();
        if (end > start) found.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return found;
}


} // namespace

RecordedKey RecordedKey::of(const Platform::Event& keyDown) {
    auto code = keyDown.keyCode();
    // Tested before the name lookup, so Escape ends a recording whatever modifiers are held and is
    // never recorded.
    if (code == Platform::KeyCode::escape) return {Kind::escape, {}, {}};
    auto& names = Shortcut::keyNames();
    auto named = names.find(code);
    if (named == names.end()) return {Kind::unnamed, {}, {}};
    namespace Flag = Platform::EventFlags;
    auto flags = keyDown.flags();
    // Each modifier brings its own trailing '+', so the key's name can be appended directly, and
    // with nothing held the name stands alone.
    std::string held;
    if (flags & Flag::command) held += "cmd+";
    if (flags & Flag::control) held += "ctrl+";
    if (flags & Flag::option) held += "opt+";
    if (flags & Flag::shift) held += "shift+";
    return {Kind::named, named->second, held};
}

std::vector<std::string> ShortcutRecorder::parts(const std::string& value) {
    auto found = pieces(value);
    // The sort is stable, so pieces of equal rank keep their written order: "cmd+shift+k" has
    // ranks 6, 5 and 8 and becomes ⇧, ⌘, K.
    std::stable_sort(found.begin(), found.end(),
                     [](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    std::vector<std::string> labels;
    for (auto& piece : found) {
        auto lower = Unicode::lowercased(piece);
        auto label = std::find_if(std::begin(kLabels), std::end(kLabels),
                                  [&](const Label& entry) { return entry.piece == lower; });
        // A piece without a symbol, such as a letter, is shown in uppercase.
        labels.push_back(label != std::end(kLabels) ? std::string(label->shown) : Unicode::uppercased(piece));
    }
    return labels;
}

std::string ShortcutRecorder::display(const std::string& value) {
    auto labels = parts(value);
    if (labels.empty()) return {};
    // After the sort the last label is the key, or the last modifier if the value holds nothing
    // else; the rest form the head.
    auto key = labels.back();
    std::string head;
    for (size_t index = 0; index + 1 < labels.size(); ++index)
        head += labels[index];
    auto& prefs = Prefs::shared();
    if (prefs[Settings::hyperReplaceDisplay]) {
        auto lower = pieces(Unicode::lowercased(value));
        auto has = [&](std::string_view piece) { return std::find(lower.begin(), lower.end(), piece) != lower.end(); };
        if (has("ctrl") && has("opt") && has("cmd")) {
            bool shift = has("shift");
            // With the setting on, ✦ stands for all four modifiers, so "cmd+ctrl+opt+k" without
            // shift keeps ⌃⌥⌘K. With it off, ✦ stands for three and shift is shown after it, as in
            // ✦⇧K.
            if (prefs[Settings::hyperIncludeShift]) {
                if (shift) head = "✦";
            } else {
                head = shift ? "✦⇧" : "✦";
            }
        }
    }
    // Sets a key of several characters apart from its modifiers: "⌘ Space", but "⌘K".
    if (Unicode::characters(key).size() > 1 && !head.empty()) head += ' ';
    return head + key;
}

RecorderCapsule::RecorderCapsule(QWidget* parent) : QPushButton(parent) {
    setMinimumHeight(30);
    setFocusPolicy(Qt::NoFocus);
}

void RecorderCapsule::setColours(QColor text, QColor ground, QColor edge) {
    text_ = text;
    ground_ = ground;
    edge_ = edge;
    updateGeometry();
    update();
}

QSize RecorderCapsule::sizeHint() const {
    QFontMetricsF metrics(font());
    // The 24 is the 12 points of margin that `paintEvent` leaves on each side of the text; change
    // them together.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 24, 30};
}

void RecorderCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, which keeps the one-unit edge line within the widget.
    QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = bounds.height() / 2;
    painter.fillPath(Look::continuousRect(bounds, radius), ground_);
    if (edge_.alpha() > 0) Look::strokeInside(painter, bounds, radius, edge_, 1);
    painter.setPen(text_);
    painter.setFont(font());
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter, text());
}

// Text and font are set before `setColours`, whose `updateGeometry` makes the layout ask for a
// size hint that depends on both.
void RecorderCapsule::display(const QString& text, State state) {
    setText(text);
    QFont shown = Look::font(state == State::value ? Font{13, FontWeight::Medium} : Font{12.5});
    if (state == State::value) shown.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    setFont(shown);
    bool recording = state == State::recording;
    setColours(state == State::value ? Look::ink(Look::Ink::primary) : Look::ink(Look::Ink::secondary),
               recording ? Look::ink(Look::Ink::accent, 0.25) : Look::ink(Look::Ink::primary, 0.09),
               recording ? Look::ink(Look::Ink::accent) : QColor(Qt::transparent));
}

ShortcutRecorder::ShortcutRecorder(Setting<std::string> key, std::optional<std::string> defaultValue, QWidget* parent)
    : QWidget(parent), key_(key) {
    auto stored = Prefs::shared()[key_];
    // Without a given default, the value stored at construction is what reset returns to. If
    // nothing is stored either, there is no default and the reset button stays hidden.
    default_ = defaultValue ? defaultValue : stored;
    value_ = stored.value_or("");

    auto* row = boxLayout<QHBoxLayout>(this, {0, 0, 0, 0}, 8);
    button_ = new RecorderCapsule(this);
    QObject::connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
    row->addWidget(button_);
    reset_ = new SymbolButton("arrow.counterclockwise", 12, this);
    reset_->setFixedSize(30, 30);
    reset_->setGround(Look::ink(Look::Ink::primary, 0.09));
    reset_->setToolTip("Reset to default");
    reset_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(reset_, &QPushButton::clicked, this, [this] {
        if (!default_) return;
        value_ = *default_;
        Prefs::shared().set(key_, *default_);
        redraw();
    });
    row->addWidget(reset_);
    // The value is the recorder's own once shown; only how it is displayed follows the settings.
    followDefaults(this, [this] { redraw(); });
    redraw();
}

ShortcutRecorder::~ShortcutRecorder() {
    stop();
}

QPushButton* ShortcutRecorder::resetButton() const {
    return reset_;
}

QString ShortcutRecorder::shownText() const {
    if (recording_) return "Press a shortcut…";
    auto shown = display(value_);
    return shown.empty() ? QString("Not set") : Look::text(shown);
}

void ShortcutRecorder::redraw() {
    using State = RecorderCapsule::State;
    // Recording wins over the value, so the prompt is shown even if a shortcut is already set. A
    // value with no pieces, such as "+", counts as unset here.
    auto state = recording_ ? State::recording : parts(value_).empty() ? State::prompt : State::value;
    static_cast<RecorderCapsule*>(button_)->display(shownText(), state);
    reset_->setVisible(default_ && value_ != *default_);
}

void ShortcutRecorder::start() {
    recording_ = true;
    // Refused: the prompt stays until the button is pressed again.
    monitor_.install([this](const Platform::Event& keyDown) { return take(keyDown); });
    redraw();
}

void ShortcutRecorder::stop() {
    // Read before both are cleared, so that a call while idle, as from `hideEvent` or the
    // destructor, does not redraw. `recording_` counts on its own because it is set even when the
    // monitor was refused.
    bool was = recording_ || monitor_.installed();
    recording_ = false;
    monitor_.remove();
    if (was && button_) redraw();
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden with its window or its pane: a recording left on would swallow the program's keys.
    stop();
}

// Returns nothing for each key, whether it was recorded or not, so a press made while recording is
// not handed back to the program.
std::optional<Platform::Event> ShortcutRecorder::take(const Platform::Event& keyDown) {
    auto key = RecordedKey::of(keyDown);
    switch (key.kind) {
    case RecordedKey::Kind::escape:
        stop();
        break;
    case RecordedKey::Kind::unnamed:
        break; // keeps waiting for a key it can write
    case RecordedKey::Kind::named:
        // Set before `stop`, whose redraw shows the new value.
        value_ = key.modifiers + key.name;
        Prefs::shared().set(key_, value_);
        stop();
        break;
    }
    return std::nullopt;
}

} // namespace Kestrova::UI
