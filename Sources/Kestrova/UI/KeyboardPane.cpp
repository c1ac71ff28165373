#include "Kestrova/UI/KeyboardPane.hpp"
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/Keys/HyperSource.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/HoverTip.hpp"
#include "Kestrova/UI/KeyRecorder.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QComboBox>
#include <QLabel>

namespace Kestrova::UI {

namespace {

std::string hyperKey() {
    return Prefs::shared()[Settings::hyperKey].value_or("none");
}

} // namespace

KeyboardPane::Shape KeyboardPane::currentShape() {
    auto& prefs = Prefs::shared();
    return {hyperKey() != "none", prefs[Settings::hyperEscEnabled], prefs[Settings::hyperIncludeShift]};
}

KeyboardPane::KeyboardPane(QWidget* parent) : PaneBody(parent) {
    build();
    // Rows come and go with the settings; the controls that stay follow them by themselves.
    followDefaults(this, [this] {
        if (currentShape() != shape_) {
            build();
            showRebuilt();
        }
        if (!source_) return;
        QSignalBlocker quiet(source_);
        source_->setCurrentIndex(source_->findData(Look::text(hyperKey())));
        if (recorder_) recorder_->refresh();
    });
}

QString KeyboardPane::footerText() const {
    return section_ && !section_->footer()->isHidden() ? section_->footer()->text() : QString();
}

void KeyboardPane::build() {
    clear();
    recorder_ = nullptr;
    escSwitch_ = nullptr;
    tip_ = nullptr;
    shape_ = currentShape();
    section_ = addSection("Hyper Key");

    source_ = new PopUpButton;
    for (auto source : kAllHyperSources)
        source_->addItem(Look::text(title(source)), Look::text(id(source)));
    source_->setCurrentIndex(source_->findData(Look::text(hyperKey())));
    source_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QObject::connect(source_, &QComboBox::activated, source_, [picker = source_](int index) {
        Prefs::shared().set(Settings::hyperKey, picker->itemData(index).toString().toStdString());
    });
    section_->addRow(labelledRow(
        "Hyper Key", "Select a physical key to remap to the ⌃⌥⌘ modifier keys simultaneously.", source_));
    rows_ = 1;
    if (!shape_.chosen) return;

    tip_ = new HoverTip(new ShiftTip(shape_.includeShift));
    section_->addRow(labelledRow("Include Shift (⇧)", "Hyper then presses ⌃⌥⇧⌘.",
                                 {tip_, boundSwitch(Settings::hyperIncludeShift)}, 10));
    section_->addRow(labelledRow("Replace occurrences of ⌃⌥⌘ with ✦",
                                 "Shortcuts that contain all Hyper modifiers are shown with ✦ in Settings.",
                                 boundSwitch(Settings::hyperReplaceDisplay)));
    if (shape_.escEnabled)
        recorder_ = new KeyRecorder(
            "hyperEscKey", {[] { return Prefs::shared()[Settings::hyperEscKey].value_or("space"); },
                            [](std::string value) { Prefs::shared().set(Settings::hyperEscKey, value); }});
    escSwitch_ = boundSwitch(Settings::hyperEscEnabled);
    section_->addRow(
        labelledRow("Hyper + key acts as Esc",
                    "Hold Hyper and press this key to send Escape. Handy to leave Insert mode without "
                    "reaching for Esc.",
                    {recorder_, escSwitch_}, 10));
    rows_ = 4;
    section_->footer()->setText(
        "The key is remapped system-wide while Kestrova runs and restored when you quit. Tap it "
        "with another key to use Hyper, for example the key + J.");
    section_->footer()->setWordWrap(true);
    QPalette palette = section_->footer()->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    section_->footer()->setPalette(palette);
    section_->footer()->show();
}

} // namespace Kestrova::UI
