/*
 * Lays out the Safari settings rows from a snapshot of the model and the preferences, the Shape.
 * The constructor builds once, then listens to the model and to the defaults; both notices end in
 * follow(), which compares a new snapshot with the one last built and lays everything out again
 * only when they differ. Controls write to the preferences or call the model and the bridge, and
 * the rows catch up through those same notices. Pointers in parts_ are therefore good only until
 * the next build.
 */
#include "Kestrova/UI/SafariPane.hpp"

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Components.hpp"
#include "Platform/Workspace.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Kestrova::UI {

namespace {

using Case = SafariBridge::ExtensionState::Case;

constexpr const char* kSteps[] = {
    "Click “Turn On in Safari…” and tick Kestrova in the list of extensions.",
    "Choose “Always Allow on Every Website” so it works on every page.",
    "Come back here: this page updates by itself.",
};

// A step's number, white on a circle of the accent colour.
class StepNumber final : public QWidget {
  public:
    // The fixed 18 by 18 square makes the ellipse drawn over the full rect a true circle.
    StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(18, 18); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::ink(Ink::accent));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Qt::white);
        painter.setFont(Look::font(TextStyle::footnote, FontWeight::Semibold));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

  private:
    int number_;
};

QLabel* wrapping(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// Colours the footer through its own palette, so the colour is the one in force at the time of the
// build.
void secondaryFooter(FormSection& section, std::string_view text) {
    auto* footer = section.footer();
    footer->setText(Look::text(text));
    footer->setWordWrap(true);
    QPalette palette = footer->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    footer->setPalette(palette);
    footer->show();
}

// Sets the stored state before the caller connects to toggled, so filling in the switch does not
// run the caller's handler. The switch writes nothing back by itself; the caller's handler has to
// store the change.
Switch* settingSwitch(Setting<bool> setting, QWidget* parent) {
    auto* control = new Switch(parent);
    control->setChecked(Prefs::shared()[setting]);
    return control;
}

} // namespace

// build() runs before the two subscriptions, so shape_ already describes the rows when the first
// notice compares against it. observation_ is declared after model_ and is therefore released
// before the pane lets go of the model.
SafariPane::SafariPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent)
    : PaneBody(parent), navigation_(std::move(navigation)), model_(SafariPaneModel::make()) {
    build();
    observation_ = model_->observe([this] { follow(); });
    followDefaults(this, [this] { follow(); });
}

SafariPane::~SafariPane() = default;

// Gathers the values that decide what build() lays out. A new value read there must be added here
// too, or a change to it will leave old rows standing. Unset alphabet and theme settings become
// empty strings, so unset and empty count as the same shape.
SafariPane::Shape SafariPane::currentShape(const SafariPaneModel& model) {
    auto& prefs = Prefs::shared();
    return {model.state(),
            prefs[Settings::safariEnabled],
            prefs[Settings::safariBookmarks],
            model.bookmarksReadable(),
            prefs[Settings::hintAlphabet].value_or(""),
            prefs[Settings::labelTheme].value_or("")};
}

// Asks the model for the current state each time the pane is shown; a change it reports comes back
// through follow().
void SafariPane::showEvent(QShowEvent* event) {
    PaneBody::showEvent(event);
    model_->refresh();
}

void SafariPane::follow() {
    // A notice that leaves the shape alone must not rebuild, since that would replace widgets the
    // user may be working with.
    if (currentShape(*model_) == shape_) return;
    build();
    showRebuilt();
}

// The order of the first three steps matters. The old rows go first, then parts_ is reset, because
// its pointers named those rows and its vectors would otherwise grow with each build. The new
// snapshot is taken before the rows read it, so they all show the same moment.
void SafariPane::build() {
    clear();
    parts_ = {};
    shape_ = currentShape(*model_);
    // Only the enabled case counts as on; each other state gets the button and the set-up steps
    // instead of the key switch.
    bool extensionOn = shape_.state.state == Case::enabled;

    // The status header.
    auto* status = addSection();
    auto* header = new QWidget;
    auto* row = boxLayout<QHBoxLayout>(header, {0, 6, 0, 6}, 14);
    auto* symbol = symbolLabel("safari.fill", 34, header);
    symbol->setFixedSize(48, 48);
    symbol->setAlignment(Qt::AlignCenter);
    QPalette cyan = symbol->palette();
    cyan.setColor(QPalette::WindowText, Look::system(SystemColors::cyan));
    symbol->setPalette(cyan);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texts = new QWidget(header);
    auto* column = boxLayout<QVBoxLayout>(texts, {0, 0, 0, 0}, 3);
    // Both texts depend on the extension's state and on the key switch, so flipping the switch
    // alone also rebuilds the header.
    parts_.headline = new QLabel(Look::text(SafariPaneModel::headline(shape_.state, shape_.enabled)), texts);
    parts_.headline->setFont(Look::font(TextStyle::title3, FontWeight::Semibold));
    column->addWidget(parts_.headline);
    parts_.detail = wrapping(secondaryLabel(SafariPaneModel::detail(shape_.state, shape_.enabled), texts));
    column->addWidget(parts_.detail);
    row->addWidget(texts, 1, Qt::AlignVCenter);
    if (!extensionOn) {
        auto* turnOn = new GlassButton("Turn On in Safari…", Prominent::Yes, header);
        QObject::connect(turnOn, &QPushButton::clicked, turnOn, [] {
            // The key first: the extension finds the keys on when Safari shows it.
            Prefs::shared().set(Settings::safariEnabled, true);
            SafariBridge::shared().openSafariExtensionSettings();
        });
        row->addWidget(turnOn, 0, Qt::AlignVCenter);
        parts_.turnOn = turnOn;
    }
    status->addRow(header);
    // Exactly one branch runs: either parts_.enabled is set and parts_.steps stays empty, or the
    // reverse. Callers must check the pointer before using it.
    if (extensionOn) {
        parts_.enabled = boundSwitch(Settings::safariEnabled);
        status->addRow(labelledRow("Vim keys in Safari web pages",
                                   "Off: the extension stays installed but leaves every key to the page.",
                                   parts_.enabled));
    } else {
        auto* steps = new QWidget;
        auto* list = boxLayout<QVBoxLayout>(steps, {0, 4, 0, 4}, 8);
        int number = 1;
        for (auto* text : kSteps) {
            auto* step = new QWidget(steps);
            auto* line = boxLayout<QHBoxLayout>(step, {0, 0, 0, 0}, 10);
            // The number is taken and then advanced, so the three texts get 1, 2 and 3 in the
            // order of kSteps.
            line->addWidget(new StepNumber(number++, step), 0, Qt::AlignTop);
            auto* label = wrapping(new QLabel(Look::text(text), step));
            label->setFont(Look::font(TextStyle::body));
            line->addWidget(label, 1);
            list->addWidget(step);
            parts_.steps.push_back(label);
        }
        status->addRow(steps);
    }

    // The main keys.
    auto* keys = addSection("Main keys");
    for (auto& entry : SafariPaneModel::keyTable()) {
        auto* caps = new QWidget;
        auto* line = boxLayout<QHBoxLayout>(caps, {0, 0, 0, 0}, 4);
        auto pieces = SafariPaneModel::splitKeys(entry.keys);
        for (auto& piece : pieces)
            line->addWidget(new KeyCap(piece, caps), 0, Qt::AlignVCenter);
        // Keeps the split pieces as text, one list per table entry, in the same order as the rows.
        parts_.keyCaps.push_back(pieces);
        keys->addRow(labelledRow(entry.title, std::nullopt, caps));
    }
    secondaryFooter(
        *keys, "Press ? on any page for every key, or to search and run a command. Change keys in Safari: "
               "click the Kestrova button in the toolbar › Settings…");

    // The labels.
    auto* labels = addSection("Labels");
    auto* chips = new QWidget;
    auto* chipRow = boxLayout<QHBoxLayout>(chips, {0, 0, 0, 0}, 4);
    // The theme comes from the snapshot, so a changed theme alters the shape and the chips are
    // made again with the new style.
    auto style = LabelStyle::resolve(shape_.theme, Prefs::shared());
    bool first = true;
    for (auto& label : SafariPaneModel::previewLabels(shape_.alphabet)) {
        auto* chip = new LabelChip(label, style, 12, first ? 1 : 0, chips);
        chipRow->addWidget(chip, 0, Qt::AlignVCenter);
        parts_.chips.push_back(chip);
        first = false;
    }
    labels->addRow(labelledRow(
        "Link hints look like Click labels",
        "Same characters and colours as Click mode, so typing a label feels the same everywhere.", chips));
    // The link shows the alphabet as it was at build time; it stays current because the alphabet
    // is part of the shape.
    parts_.labelCharacters = new PaneLink(Pane::click, "Label characters", shape_.alphabet, navigation_);
    labels->addRow(parts_.labelCharacters);
    parts_.labelColors = new PaneLink(Pane::appearance, "Label colors and size", std::nullopt, navigation_);
    labels->addRow(parts_.labelColors);

    // The bookmarks.
    auto* bookmarks = addSection("Bookmarks");
    parts_.bookmarks = settingSwitch(Settings::safariBookmarks, nullptr);
    // The setting is stored before the rest runs, because the sync in the off branch removes the
    // copy only once sharing is off. The handler holds the model weakly, so the connection does
    // not prolong its life; if the model is gone, the setting is still saved and nothing else
    // happens.
    QObject::connect(parts_.bookmarks, &QAbstractButton::toggled, parts_.bookmarks,
                     [weak = std::weak_ptr<SafariPaneModel>(model_)](bool on) {
                         Prefs::shared().set(Settings::safariBookmarks, on);
                         auto model = weak.lock();
                         if (!model) return;
                         if (on)
                             model->checkBookmarks(true);
                         else
                             SafariBridge::shared().syncBookmarks(); // with sharing off: removes the copy
                     });
    bookmarks->addRow(
        labelledRow("Search Safari bookmarks",
                    "b and B also find your bookmarks. macOS only lets Kestrova read them with Full Disk "
                    "Access.",
                    parts_.bookmarks));
    // The access row needs both conditions: with sharing off it stays away even if the bookmarks
    // are unreadable, and its three pointers in parts_ stay null.
    if (shape_.bookmarks && !shape_.readable) {
        auto* open = new GlassButton("Open Full Disk Access…", Prominent::Yes);
        QObject::connect(open, &QPushButton::clicked, open,
                         [] { Platform::workspace().openURL(SafariBridge::fullDiskAccessURL); });
        // A plain button: the accent-coloured title alone.
        auto* again = new QPushButton("Check Again");
        again->setFlat(true);
        again->setFont(Look::font(TextStyle::body));
        again->setCursor(Qt::PointingHandCursor);
        // HexArgb writes the colours as #AARRGGBB, which a Qt style sheet understands. The default
        // name() would drop the alpha and with it any translucency of the pressed colour.
        again->setStyleSheet(QString("QPushButton { border: none; padding: 3px 6px; color: %1; }"
                                     "QPushButton:pressed { color: %2; }")
                                 .arg(Look::ink(Ink::accent).name(QColor::HexArgb),
                                      Look::ink(Ink::accent, 0.6).name(QColor::HexArgb)));
        QObject::connect(again, &QPushButton::clicked, again,
                         [weak = std::weak_ptr<SafariPaneModel>(model_)] {
                             if (auto model = weak.lock()) model->checkBookmarks(false);
                         });
        parts_.accessRow = labelledRow(
            "Full Disk Access needed",
            "Add Kestrova in Privacy & Security › Full Disk Access, then check again.", {open, again}, 6);
        parts_.openAccess = open;
        parts_.checkAgain = again;
        bookmarks->addRow(parts_.accessRow);
    }
    secondaryFooter(*bookmarks,
                    "Bookmarks are copied for the extension only and never leave your Mac. Tabs and pages "
                    "you visited are always searched.");

    // With Vim mode.
    auto* vim = addSection("With Vim mode");
    vim->addRow(
        wrapping(secondaryLabel("In text fields of web pages Kestrova’s Vim mode works as everywhere else. "
                                "Outside them the page’s keys belong to the extension; with it off, "
                                "Kestrova’s keys for lists and controls apply.")));
}

// isVisibleTo(this) asks whether a label would show if the pane did, so the result is the same
// while the pane itself is off screen. The order follows the object tree, not positions on screen,
// so it depends on rows being added from top to bottom. Only QLabel texts are collected; the title
// of the plain Check Again button is not among them.
std::vector<std::string> SafariPane::shownTexts() const {
    std::vector<std::string> texts;
    for (auto* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            texts.push_back(label->text().toStdString());
    return texts;
}

} // namespace Kestrova::UI
