/*
 * Builds the Hyper Key settings and slides the dependent rows in and out as a source key is chosen
 * or set to "none". The controls write only to the preferences; the change comes back through
 * refresh(), which rebuilds the section when its shape differs and starts a timer if the rows have
 * to move. Each tick applies the reveal value to heights and fades, and once it settles the timer
 * goes, together with the rows if no source is chosen.
 */
#include "Kestrova/UI/KeyboardPane.hpp"
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/Keys/HyperSource.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/HoverTip.hpp"
#include "Kestrova/UI/KeyRecorder.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

// An unset preference and a stored "none" both count as no source.
std::string hyperKey() {
    return Prefs::shared()[Settings::hyperKey].value_or("none");
}

} // namespace

// The settings that decide which rows exist and what is built into them; refresh() rebuilds only
// when one of these changes.
KeyboardPane::Shape KeyboardPane::currentShape() {
    auto& prefs = Prefs::shared();
    return {hyperKey() != "none", prefs[Settings::hyperEscEnabled], prefs[Settings::hyperIncludeShift]};
}

KeyboardPane::KeyboardPane(QWidget* parent) : PaneBody(parent) {
    shape_ = currentShape();
    // Starts at its end value, so a newly opened pane shows no movement.
    reveal_ = EaseInOut(kDefaultAnimation, shape_.chosen ? 1 : 0);
    build(shape_.chosen);
    // Rows come and go with the settings; the controls that stay follow them by themselves.
    followDefaults(this, [this] { refresh(); });
}

void KeyboardPane::refresh() {
    auto shape = currentShape();
    if (shape != shape_) {
        // Only choosing or dropping the source moves the rows. A change of the Esc or Shift
        // setting rebuilds them at the reveal they already have.
        bool sourceChanged = shape.chosen != shape_.chosen;
        shape_ = shape;
        if (sourceChanged && isVisible())
            reveal_.retarget(shape.chosen ? 1 : 0, Platform::Clock::now());
        else if (sourceChanged)
            reveal_ = EaseInOut(kDefaultAnimation, shape.chosen ? 1 : 0); // nobody sees it move
        rebuild();
        // If the source flips back midway, the running timer is kept and carries on toward the new
        // target.
        if (animating() && !ticker_)
            ticker_ = Platform::Timer::repeating(Platform::Queue::main(), Ticker::kFrame, Ticker::kFrame, [this] { tick(); });
    }
    if (!source_) return;
    QSignalBlocker quiet(source_);
    // Looked up after any rebuild, which replaces both the picker and the recorder.
    source_->setCurrentIndex(source_->findData(Look::text(hyperKey())));
    if (recorder_) recorder_->refresh();
}

QString KeyboardPane::footerText() const {
    // Empty as soon as the source is dropped, even while the footer is still sliding out.
    return section_ && shape_.chosen ? section_->footer()->text() : QString();
}

double KeyboardPane::reveal() const {
    return std::clamp(reveal_.value(Platform::Clock::now()), 0.0, 1.0);
}

bool KeyboardPane::animating() const {
    return !reveal_.settled(Platform::Clock::now());
}

// Rows on their way out stay, showing the settings as they are, until they are gone.
void KeyboardPane::rebuild() {
    // With the source dropped and the reveal at 0.6 the rows are built again; at 0 they are left
    // out.
    build(shape_.chosen || reveal() > 0);
    showRebuilt();
    // Has to come before applyReveal(), which fixes the footer to a share of its height; measured
    // afterwards, that share would be taken for the whole.
    measureRevealed();
    applyReveal();
}

void KeyboardPane::measureRevealed() {
    for (auto& part : revealed_)
        if (part.widget == footer_)
            part.height = footer_->isVisible() ? footer_->height() : footer_->sizeHint().height();
}

// Each part takes its share of its height and is faded by as much; at rest it is left alone.
void KeyboardPane::applyReveal() {
    double shown = reveal();
    bool resting = !animating();
    for (auto& part : revealed_) {
        if (!part.widget) continue;
        if (part.box) part.box->setShown(shown);
        if (part.widget == footer_) {
            // At rest the limits are lifted, so the footer can take the height its wrapped text
            // needs when the pane's width changes.
            if (resting) {
                footer_->setMinimumHeight(0);
                footer_->setMaximumHeight(QWIDGETSIZE_MAX);
            } else {
                // A footer 48 high at a reveal of 0.25 gets 12.
                footer_->setFixedHeight(static_cast<int>(std::lround(part.height * shown)));
            }
        }
        if (resting) {
            if (part.fade) part.widget->setGraphicsEffect(nullptr); // deletes it
            // Must be cleared along with the effect, or the next movement would use a deleted one
            // instead of making its own.
            part.fade = nullptr;
            continue;
        }
        if (!part.fade) {
            part.fade = new QGraphicsOpacityEffect(part.widget);
            part.widget->setGraphicsEffect(part.fade);
        }
        part.fade->setOpacity(shown);
    }
    if (isVisible()) showRebuilt();
    update();
}

void KeyboardPane::tick() {
    applyReveal();
    if (animating()) return;
    ticker_.reset();
    // hyperRows_ says the rows are built, shape_.chosen that they are wanted. With the reveal at
    // 0, the rebuild leaves them out.
    if (hyperRows_ && !shape_.chosen) rebuild(); // gone: the rows go too
}

// Drops the pointers into the old section before making the new one. Without `hyperRows` they stay
// null and revealed_ stays empty, so the reveal steps have nothing to do.
void KeyboardPane::build(bool hyperRows) {
    clear();
    revealed_.clear();
    recorder_ = nullptr;
    escSwitch_ = nullptr;
    tip_ = nullptr;
    footer_ = nullptr;
    hyperRows_ = hyperRows;
    section_ = addSection("Hyper Key");

    source_ = new PopUpButton;
    for (auto source : kAllHyperSources)
        source_->addItem(Look::text(title(source)), Look::text(id(source)));
    source_->setCurrentIndex(source_->findData(Look::text(hyperKey())));
    source_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` comes only from a choice by the user, so setting the index from the preference
    // does not write it back.
    QObject::connect(source_, &QComboBox::activated, source_, [picker = source_](int index) {
        Prefs::shared().set(Settings::hyperKey, picker->itemData(index).toString().toStdString());
    });
    section_->addRow(labelledRow(
        "Hyper Key", "Select a physical key to remap to the ⌃⌥⌘ modifier keys simultaneously.", source_));
    if (!hyperRows) return;

    // Each row adds two parts: what addRow() returns, which is only faded, and the box, which is
    // also given its share of the height.
    auto addRevealedRow = [this](QWidget* row) {
        auto* box = new RevealBox(row);
        revealed_.emplace_back(section_->addRow(box));
        revealed_.emplace_back(box, box);
    };
    tip_ = new HoverTip(new ShiftTip(shape_.includeShift));
    addRevealedRow(labelledRow("Include Shift (⇧)", "Hyper then presses ⌃⌥⇧⌘.",
                               {tip_, boundSwitch(Settings::hyperIncludeShift)}, 10));
    addRevealedRow(labelledRow("Replace occurrences of ⌃⌥⌘ with ✦",
                               "Shortcuts that contain all Hyper modifiers are shown with ✦ in Settings.",
                               boundSwitch(Settings::hyperReplaceDisplay)));
    // The recorder exists only while the Esc setting is on; as that setting is part of the shape,
    // switching it rebuilds the rows.
    if (shape_.escEnabled)
        recorder_ = new KeyRecorder(
            "hyperEscKey", {[] { return Prefs::shared()[Settings::hyperEscKey].value_or("space"); },
                            [](std::string value) { Prefs::shared().set(Settings::hyperEscKey, value); }});
    escSwitch_ = boundSwitch(Settings::hyperEscEnabled);
    addRevealedRow(
        labelledRow("Hyper + key acts as Esc",
                    "Hold Hyper and press this key to send Escape. Handy to leave Insert mode without "
                    "reaching for Esc.",
                    {recorder_, escSwitch_}, 10));
    section_->footer()->setText(
        "The key is remapped system-wide while Kestrova runs and restored when you quit. Tap it "
        "with another key to use Hyper, for example the key + J.");
    section_->footer()->setWordWrap(true);
    QPalette palette = section_->footer()->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    section_->footer()->setPalette(palette);
    section_->footer()->show();
    // Cut off at the bottom as it comes and goes, like the rows.
    section_->footer()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    footer_ = section_->footer();
    // The footer has no box, so applyReveal() shrinks it by fixing its height instead.
    revealed_.emplace_back(footer_);
}

} // namespace Kestrova::UI
