/*
 * Builds the scroll settings once and afterwards adjusts the existing widgets instead of laying
 * them out again. Small static functions turn stored values into what is shown and edited values
 * into what is stored. Most controls are tied to their setting when they are made; follow() covers
 * what remains: the four direction caps, the dash subtitle, the idle switch and the row that
 * depends on it. It runs at the end of construction and again on each notice from the defaults.
 */
#include "Kestrova/UI/ScrollPane.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/ShortcutRecorder.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace Kestrova::UI {

// Returns four pairs of key text and arrow symbol, in the order left, down, up, right. Missing
// keys become a dash and extra ones are ignored: "hj" gives H, J, –, –.
std::array<std::pair<std::string, std::string>, 4> ScrollPane::caps(std::string_view keys) {
    static constexpr const char* kArrows[] = {"arrow.left", "arrow.down", "arrow.up", "arrow.right"};
    auto characters = Unicode::characters(Unicode::uppercased(keys));
    std::array<std::pair<std::string, std::string>, 4> caps;
    for (size_t index = 0; index < caps.size(); ++index)
        caps[index] = {index < characters.size() ? characters[index] : "–", kArrows[index]};
    return caps;
}

// An empty result means the text needs no correction, which holds for up to four characters.
// Longer input is cut, so "hjklm" becomes "hjkl". Counting goes by characters rather than bytes,
// so a key outside ASCII is not cut in half.
std::optional<std::string> ScrollPane::limitedKeys(std::string_view edited) {
    auto characters = Unicode::characters(edited);
    if (characters.size() < 5) return std::nullopt;
    std::string kept;
    for (size_t index = 0; index < 4; ++index)
        kept += characters[index];
    return kept;
}

// Rounds to the nearest ten, with halves going up for positive values: 244 gives 240, and 245
// gives 250.
long long ScrollPane::storedSpeed(double value) {
    return std::llround(value / 10) * 10;
}

long long ScrollPane::storedDash(double value) {
    return std::llround(value);
}

// Finds the segment for a stored number of seconds. A value that is not among the choices selects
// no segment rather than the closest one.
std::optional<int> ScrollPane::idleSegment(long long seconds) {
    for (size_t index = 0; index < idleChoices.size(); ++index)
        if (idleChoices[index] == seconds) return static_cast<int>(index);
    return std::nullopt;
}

std::string ScrollPane::dashSubtitle(long long dash) {
    return std::to_string(dash) + "× while holding ⇧.";
}

// The table is a function-local static, so the returned reference stays good after the call.
const std::vector<Preset>& ScrollPane::presets() {
    static const std::vector<Preset> table = {
        {"hjkl (QWERTY)", "hjkl"},
        {"dhtn (Dvorak)", "dhtn"},
        {"mnei (Colemak)", "mnei"},
    };
    return table;
}

namespace {

// A direction key as a large cap: its key over its arrow, on glass that does not react.
class DirectionCap final : public QWidget {
  public:
    DirectionCap(std::string symbol, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), look_(currentLook()) {
        setFixedSize(52, 52);
    }
    const QString& text() const { return text_; }
    // Returning early on equal text lets follow() call this on each notice without causing a
    // repaint. The accessible name changes together with the drawn text, since the cap paints its
    // text itself and has no label to be read.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text_);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a unit comes off each side, leaving a 51 by 51 shape inside the 52 by 52 widget.
        QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Clear glass is drawn light; on a dark ground it stays a faint veil.
        paintGlass(painter, shape, 11, look_,
                   Look::dark() ? std::optional<QColor>(QColor(255, 255, 255, 28)) : std::nullopt);
        QFont key = Look::font(Font{17, FontWeight::Bold, FontDesign::Monospaced});
        QFont arrow = Look::Symbols::font(Look::textStyle(TextStyle::caption).size + 2, FontWeight::Semibold);
        QFontMetricsF keyMetrics(key), arrowMetrics(arrow);
        // Key, gap and arrow are centred as one block. With a key line of 20 and an arrow line of
        // 14 the block is 38 high, so it starts 7 below the top and the arrow line starts at 31.
        double block = keyMetrics.height() + 4 + arrowMetrics.height();
        double top = (height() - block) / 2;
        painter.setFont(key);
        painter.setPen(Look::dark() ? Look::ink(Ink::primary) : QColor(30, 30, 30));
        painter.drawText(QRectF(0, top, width(), keyMetrics.height()), Qt::AlignCenter, text_);
        painter.setFont(arrow);
        painter.setPen(Look::ink(Ink::secondary));
        // A symbol without a glyph draws as an empty string, leaving the key in its usual place.
        painter.drawText(QRectF(0, top + keyMetrics.height() + 4, width(), arrowMetrics.height()),
                         Qt::AlignCenter, Look::Symbols::glyph(symbol_).value_or(QString()));
    }

  private:
    std::string symbol_;
    GlassLook look_;
    QString text_;
};

// Holds views, not copies, so the texts must outlive the table; the string literals below do.
struct Command {
    std::vector<std::string_view> keys;
    std::string_view description;
};
// The indices are the row and column of the grid the constructor fills, so moving an entry moves
// it on screen.
const Command kCommands[2][2] = {
    {{{"d", "u"}, "Half page"}, {{"gg", "G"}, "Top and bottom"}},
    {{{"⇧"}, "Hold to dash"}, {{"1", "9"}, "Pick an area"}},
};

QWidget* command(const Command& entry) {
    auto* row = new QWidget;
    auto* layout = boxLayout<QHBoxLayout>(row, {0, 0, 0, 0}, 6);
    for (auto key : entry.keys)
        layout->addWidget(new KeyCap(std::string(key), row), 0, Qt::AlignVCenter);
    auto* text = secondaryLabel(entry.description, row);
    text->setFont(Look::font(TextStyle::callout));
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addStretch();
    return row;
}

struct Toggle {
    Setting<bool> setting;
    std::string_view title, subtitle;
};
// The constructor pairs these entries by position with the switches in parts_, so both lists must
// keep the same order and length.
constexpr Toggle kKeyToggles[] = {
    {Settings::scrollNumbers, "Number scroll areas", "Shows 1–9 on each area so you can jump between them."},
    {Settings::scrollInvert, "Reverse direction", "Swap the down and up keys."},
};

QLabel* symbolEnd(std::string_view symbol, QWidget* parent) {
    auto* label = symbolLabel(symbol, 16, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    label->setPalette(palette);
    return label;
}

// Moves the slider into a new holder, which then owns it. Speed and dash both pass through here
// and get the same width of 260, so the two sliders match.
QWidget* sliderWithEnds(Slider* slider) {
    auto* holder = new QWidget;
    auto* layout = boxLayout<QHBoxLayout>(holder, {0, 0, 0, 0}, 6);
    layout->addWidget(symbolEnd("tortoise", holder));
    slider->setParent(holder);
    slider->setFixedWidth(260);
    layout->addWidget(slider);
    layout->addWidget(symbolEnd("hare", holder));
    return holder;
}

} // namespace

ScrollPane::ScrollPane(QWidget* parent) : PaneBody(parent) {
    auto& prefs = Prefs::shared();
    auto* top = addSection();
    auto* overview = new QWidget;
    auto* overviewLayout = boxLayout<QHBoxLayout>(overview, {0, 8, 0, 8}, 28);
    auto* capsRow = new QWidget;
    auto* capsLayout = boxLayout<QHBoxLayout>(capsRow, {0, 0, 0, 0}, 8);
    auto shown = caps(prefs[Settings::scrollKeys].value_or(""));
    for (size_t index = 0; index < shown.size(); ++index) {
        auto* cap = new DirectionCap(shown[index].second, capsRow);
        cap->setText(Look::text(shown[index].first));
        capsLayout->addWidget(cap);
        // shownCaps() and follow() cast these entries back to DirectionCap without a check, so
        // nothing else may be stored in them.
        parts_.caps[index] = cap;
    }
    overviewLayout->addWidget(new GlassGroup(0, capsRow, overview));
    auto* sheet = new QWidget(overview);
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            grid->addWidget(command(kCommands[row][column]), row, column, Qt::AlignLeft);
    overviewLayout->addWidget(sheet);
    overviewLayout->addStretch();
    top->addRow(overview);
    parts_.shortcut = new ShortcutRecorder(Settings::scrollShortcut, "cmd+shift+j");
    top->addRow(labelledRow(
        "Start scrolling", "Picks the area under the pointer. Press again or Esc to stop.", parts_.shortcut));

    auto* keys = addSection("Keys");
    // limitedKeys is the correction applied to edited text, which keeps the setting to one key per
    // direction.
    parts_.keys =
        boundTextField(Settings::scrollKeys, [](const std::string& edited) { return limitedKeys(edited); });
    parts_.keys->setPlaceholderText("Direction keys");
    parts_.keys->setAccessibleName("Direction keys");
    parts_.keys->setAlignment(Qt::AlignCenter);
    parts_.keys->setFont(Look::font(TextStyle::body, std::nullopt, FontDesign::Monospaced));
    parts_.keys->setFixedWidth(70);
    parts_.presets =
        presetsButton(presets(), [](std::string value) { Prefs::shared().set(Settings::scrollKeys, value); });
    keys->addRow(labelledRow("Direction keys", "Left, down, up, right.", {parts_.keys, parts_.presets}, 8));
    // Same order as kKeyToggles: numbers first, then invert.
    Switch** toggles[] = {&parts_.numbers, &parts_.invert};
    for (size_t index = 0; index < std::size(kKeyToggles); ++index)
        *toggles[index] = addSwitchRow(*keys, kKeyToggles[index].setting, kKeyToggles[index].title,
                                       kKeyToggles[index].subtitle);

    auto* speed = addSection("Speed");
    // 20 and 400 are themselves multiples of ten, so the rounding in storedSpeed cannot push a
    // value between them out of that range.
    parts_.speed = boundSlider(Settings::scrollStep, {20, 400, 10, storedSpeed});
    parts_.speed->setAccessibleName("Scroll speed");
    speed->addRow(labelledRow("Scroll speed", std::nullopt, sliderWithEnds(parts_.speed)));
    parts_.dash = boundSlider(Settings::scrollDash, {1, 20, 1, storedDash});
    parts_.dash->setAccessibleName("Dash speed");
    auto* dashRow =
        labelledRow("Dash speed", dashSubtitle(prefs[Settings::scrollDash]), sliderWithEnds(parts_.dash));
    // Picks the subtitle as the second label found in the row, after the title. The tortoise and
    // hare symbols may be labels in the same row too, so a different order of labels would make
    // follow() overwrite the wrong text.
    parts_.dashSubtitle = dashRow->findChildren<QLabel*>().at(1);
    speed->addRow(dashRow);

    auto* stopping = addSection("Stopping");
    parts_.stopWhenIdle = new Switch;
    // Zero seconds stands for off, matching the test in follow(). Turning the switch on writes 6,
    // whatever was chosen before it was turned off.
    QObject::connect(parts_.stopWhenIdle, &QAbstractButton::toggled, parts_.stopWhenIdle,
                     [](bool on) { Prefs::shared().set(Settings::scrollIdleSeconds, on ? 6LL : 0LL); });
    stopping->addRow(labelledRow("Stop when idle",
                                 "Leaves scroll mode after a pause, so your next keys type normally.",
                                 parts_.stopWhenIdle));
    std::vector<QString> segments;
    for (auto seconds : idleChoices)
        segments.push_back(QString("%1 s").arg(seconds));
    parts_.after = boundSegments(
        segments, [] { return idleSegment(Prefs::shared()[Settings::scrollIdleSeconds]); },
        [](int index) {
            // The segments were made from idleChoices in order, so the segment's index is also the
            // index of its seconds.
            Prefs::shared().set(Settings::scrollIdleSeconds, idleChoices[static_cast<size_t>(index)]);
        });
    parts_.after->setSegmentWidth(52);
    parts_.afterRow = labelledRow("After", std::nullopt, parts_.after);
    stopping->addRow(parts_.afterRow);

    // Must come after all rows exist, because follow() uses their pointers without checking them.
    // It also gives the idle switch its first state, which is not set where the switch is made.
    follow();
    followDefaults(this, [this] { follow(); });
}

std::array<QString, 4> ScrollPane::shownCaps() const {
    std::array<QString, 4> texts;
    for (size_t index = 0; index < texts.size(); ++index)
        texts[index] = static_cast<DirectionCap*>(parts_.caps[index])->text();
    return texts;
}

// Brings the widgets in line with the stored settings. It can run at each notice, because each
// step either compares first or leaves an unchanged widget as it was.
void ScrollPane::follow() {
    auto& prefs = Prefs::shared();
    auto shown = caps(prefs[Settings::scrollKeys].value_or(""));
    for (size_t index = 0; index < shown.size(); ++index)
        static_cast<DirectionCap*>(parts_.caps[index])->setText(Look::text(shown[index].first));
    auto subtitle = Look::text(dashSubtitle(prefs[Settings::scrollDash]));
    if (parts_.dashSubtitle->text() != subtitle) parts_.dashSubtitle->setText(subtitle);
    bool idle = prefs[Settings::scrollIdleSeconds] > 0;
    {
        // Without the blocker, a change made elsewhere would be overwritten: if the setting goes
        // from 0 to 10, checking the switch would emit toggled, and its handler would store 6.
        QSignalBlocker quiet(parts_.stopWhenIdle);
        parts_.stopWhenIdle->setChecked(idle);
        parts_.stopWhenIdle->update();
    }
    // True only when the row's state disagrees with the setting, for example hidden while idle
    // stopping is on. isHidden() reports the row's own flag, whereas isVisible() would also be
    // false whenever the pane is off screen. The layout is refreshed only on such a change.
    if (parts_.afterRow->isHidden() == idle) {
        parts_.afterRow->setVisible(idle);
        showRebuilt();
    }
}

} // namespace Kestrova::UI
