/*
 * Builds the settings page that shows the app's internal state and starts its tests, captures and
 * log actions. Sections are made from scratch on each build from a shared model, the updater, the
 * stored preferences and a few fields of the pane, and the widgets needed later are noted in
 * parts_. Observers and actions don't alter the layout themselves: they end in changed(), which
 * queues one rebuild on the main queue, and the rebuild goes ahead only when a serialized snapshot
 * of the state differs from the one last built. Work that outlives a click holds the pane or the
 * model weakly, since either may be gone when it answers.
 */
#include "Kestrova/UI/DebugPane.hpp"

#include "Kestrova/LiveLab/LiveLab.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Safari/SafariBridge.hpp"
#include "Kestrova/SelfTest/IndicatorCapture.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Services/Diagnostics.hpp"
#include "Kestrova/Services/Updater.hpp"
#include "Kestrova/Settings/AboutInfo.hpp"
#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/UICapture.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Pasteboard.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

// Works on a copy of the palette, so other roles keep their colours. setColor without a group sets
// the active, inactive and disabled colour alike, so text coloured here does not turn grey when
// its row is disabled. A second call simply replaces the first, which thisCopy() uses to recolour
// labels made as secondary text.
void setInk(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    widget.setPalette(palette);
}

// The format is fixed to plain text because names of applications and texts from other services
// are shown through it: with the label's default of guessing, a name holding "<b>" could be taken
// for markup. Without a parent the label belongs to nobody until a row or layout takes it.
QLabel* textLabel(std::string_view text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(Look::text(text));
    label->setFont(font);
    setInk(*label, color);
    return label;
}

QLabel* secondaryText(std::string_view text) {
    return textLabel(text, Look::font(TextStyle::body), Look::ink(Ink::secondary));
}

// Fills the footer label the section already owns, so the caller must not delete the label it gets
// back. Wrapping is on because footers are whole sentences.
QLabel* footer(FormSection& section, std::string_view text) {
    auto* label = section.footer();
    label->setText(Look::text(text));
    label->setWordWrap(true);
    setInk(*label, Look::ink(Ink::secondary));
    label->show();
    return label;
}

GlassButton* button(std::string_view title) {
    return new GlassButton(Look::text(title), Prominent::No);
}

// The description line of a labelled row (the second label of its title column).
QLabel* description(QWidget* row) {
    // findChildren searches depth first in child order, so the second label is the description
    // only in a row that has one and whose title column comes first. In a row built without a
    // description the second label could be the content, so call this only for rows given one.
    // Answers null when there are fewer than two labels.
    auto labels = row->findChildren<QLabel*>();
    return labels.size() > 1 ? labels[1] : nullptr;
}

// A time in seconds since 1970 on the wall clock.
Platform::WallClock::time_point since1970(double seconds) {
    // The seconds may carry a fraction, so they pass through a floating-point duration first; the
    // cast to the clock's own tick then cuts off what is finer than a tick.
    return Platform::WallClock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
}

// When a route noted on the steady clock was made, counted back from the wall clock.
Platform::WallClock::time_point wallTime(Platform::Clock::time_point at) {
    // A steady clock has no calendar meaning, so only the distance is carried over: a route noted
    // 90 seconds ago on the steady clock becomes the wall clock's now minus 90 seconds. A wall
    // clock that was set in between therefore doesn't distort the age.
    return Platform::WallClock::now() -
           std::chrono::duration_cast<std::chrono::system_clock::duration>(Platform::Clock::now() - at);
}

// "5 minutes ago", from the wall clock.
std::string ago(Platform::WallClock::time_point then) {
    return AboutInfo::relativeTime(then, Platform::WallClock::now());
}

// The strategies stored per application; empty when absent or not a dictionary of strings.
std::string storedStrategy(const std::string& bundle) {
    // Answers "auto" when nothing is stored, when the value isn't an object, or when the
    // application has no entry.
    auto stored = Prefs::shared()[Settings::appStrategies];
    if (!stored || !stored->is_object()) return "auto";
    for (auto& [key, value] : stored->items())
        if (!value.is_string()) return "auto";
    // By now each value is known to be a string, so get<std::string>() can't throw. The check
    // covers the whole dictionary: with {"a": "ax", "b": 3} even "a" answers "auto".
    auto found = stored->find(bundle);
    return found != stored->end() ? found->get<std::string>() : "auto";
}

// The title is what the menu shows; the value is what is kept as the item's data and handed to the
// model as the strategy. An empty value marks the separator, so no real option may use one.
struct EngineOption {
    std::string_view title, value;
};
// The picker's options; the empty one is the separator before "Off".
constexpr EngineOption kEngines[] = {
    {"Automatic", "auto"}, {"Accessibility", "ax"}, {"Keyboard", "keyboard"}, {"", ""}, {"Off", "off"},
};

// The application's icon as the workspace hands it out, 28 × 28; an empty one draws nothing.
class AppIcon final : public QWidget {
  public:
    // The image is made once here and not at each paint. An icon with neither a file nor a content
    // type leaves it null, and the widget still takes its 28 × 28, so names line up whether or not
    // there is an icon.
    AppIcon(const Platform::Icon& icon, QWidget* parent) : QWidget(parent) {
        setFixedSize(28, 28);
        if (icon.file || !icon.contentType.empty()) image_ = iconImage(icon);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) return;
        QPainter painter(this);
        // The image is scaled to the widget's rectangle, so smoothing matters whenever its own
        // size differs from 28 × 28.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), image_);
    }

  private:
    QImage image_;
};

// The state is fixed at construction; a changed value arrives as a new dot with the next rebuild.
class Dot final : public QWidget {
  public:
    Dot(bool on, QWidget* parent) : QWidget(parent), on_(on) { setFixedSize(7, 7); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(on_ ? Look::system(SystemColors::green) : Look::ink(Ink::secondary, 0.5));
        painter.drawEllipse(QRectF(0, 0, 7, 7));
    }

  private:
    bool on_;
};

// Runs of spaces count as one and an empty text gives no words at all, so callers must check
// before taking the first: "trace  notes 10" gives three words, "" none.
QStringList words(const std::string& text) {
    return Look::text(text).split(' ', Qt::SkipEmptyParts);
}

} // namespace

// MonoLabel ------------------------------------------------------------------------------------------

MonoLabel::MonoLabel(std::string text, QWidget* parent) : QLabel(parent), text_(std::move(text)) {
    // text_ keeps the full string for good, while the label's own text is only the version broken
    // and shortened for the current width. The tool tip carries the full string, so what the
    // middle loses can still be read.
    setTextFormat(Qt::PlainText);
    setFont(Look::font(TextStyle::callout, std::nullopt, FontDesign::Monospaced));
    setInk(*this, Look::ink(Ink::secondary));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setToolTip(Look::text(text_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A first fit to whatever width the widget has now, or to a width large enough to leave
    // ordinary values unbroken; resizeEvent() fits it again when a layout gives the real one.
    setText(fitted(width() > 1 ? width() : 10000));
}

// Breaks the full text itself instead of using the label's word wrap, because paths, addresses and
// identifiers may have no spaces to wrap at. It starts from text_ on each call, never from what is
// shown, so widening the label brings back characters an earlier, narrower fit had dropped.
QString MonoLabel::fitted(int width) const {
    QFontMetricsF metrics(font());
    auto full = Look::text(text_);
    // Broken anywhere into lines of `width`; past two lines the middle goes.
    auto lines = [&](const QString& text) {
        QStringList broken;
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (auto line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line is asked for its start and length: until
            // then the layout hasn't decided which characters belong to it.
            line.setLineWidth(width);
            broken << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return broken;
    };
    auto broken = lines(full);
    if (broken.size() <= kLines) return broken.join('\n');
    // Elides to the room of all the lines together, less one average character because broken
    // lines seldom fill up exactly. With two lines, a width of 100 and an average character of 7,
    // the first cut is at most 193 wide.
    auto cut = metrics.elidedText(full, Qt::ElideMiddle, kLines * width - metrics.averageCharWidth());
    broken = lines(cut);
    // A cut that fits by total width can still spill over, as each line leaves a little unused at
    // its end. Each round elides the full text again to one average character less than the last
    // cut's width, so there is one ellipsis and not several. The size check ends the loop when the
    // label is too narrow for even that.
    while (broken.size() > kLines && cut.size() > 1) {
        cut = metrics.elidedText(full, Qt::ElideMiddle, metrics.horizontalAdvance(cut) - metrics.averageCharWidth());
        broken = lines(cut);
    }
    return broken.join('\n');
}

int MonoLabel::heightForWidth(int width) const {
    // The line breaks in the fitted text are the ones fitted() put there, so two lines hold one
    // break. An empty text still counts as one line, which keeps its row from collapsing.
    auto lines = static_cast<int>(fitted(width).count('\n')) + 1;
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing() * lines));
}

QSize MonoLabel::sizeHint() const {
    QFontMetricsF metrics(font());
    // Asks for the full text on one line, with 2 to spare so that rounding doesn't break it, but
    // for no more than 420. A text 600 wide therefore asks for 420 and the height of its broken
    // form.
    auto width = std::min(metrics.horizontalAdvance(Look::text(text_)) + 2, 420.0);
    return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(std::ceil(width)))};
}

QSize MonoLabel::minimumSizeHint() const {
    return {40, heightForWidth(40)};
}

void MonoLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The text is set only when the breaks really differ. Setting it asks the layout to measure
    // again, which can resize the label again, so an unchanged fit has to end the exchange here.
    auto shown = fitted(width());
    if (shown != text()) setText(shown);
}

// DebugPane ------------------------------------------------------------------------------------------

DebugPane::DebugPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent)
    : PaneBody(parent), navigation_(navigation), model_(DebugModel::make()) {
    // Observers may be called while or after the pane is destroyed by its window, so they reach it
    // through a QPointer, which turns null by itself. What observe() returns is kept in
    // observations_ for the pane's lifetime.
    QPointer<DebugPane> self(this);
    observations_.push_back(model_->observe([self] {
        if (self) self->changed();
    }));
    observations_.push_back(Updater::shared().observe([self] {
        if (self) self->changed();
    }));
    followDefaults(this, [this] { changed(); });
    // Comes last so that the model exists and the subscriptions stand before anything is read; a
    // change made during the first build is then queued and compared afterwards.
    build();
}

DebugPane::~DebugPane() = default;

// The model tells before each of its writes: one layout after all of them, and none while a menu
// of the pane is open (it would close under the user's pointer) or when nothing shown changed.
void DebugPane::changed() {
    // Further calls before the queued block runs add nothing, so five writes in a row cost one
    // comparison. Waiting for the queue also lets a click or value handler that calls this finish
    // before build() deletes the very widget that sent the signal.
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QPointer<DebugPane> self(this);
    Platform::Queue::main()->async([self] {
        if (!self) return;
        // Cleared before the early returns below. Were it cleared only after a build, one open
        // menu or one unchanged state would leave it set and block later rebuilds.
        self->rebuildQueued_ = false;
        if (QApplication::activePopupWidget()) return;
        // shown_ changes only in build(), so a rebuild skipped for an open menu isn't forgotten:
        // the next changed() still compares with what is really on screen.
        if (self->shownState() == self->shown_) return;
        self->build();
        self->showRebuilt();
    });
}

// Serializes the state the sections draw from, to be compared as a string. JSON objects keep their
// keys sorted here, so equal states give equal strings. A value left out doesn't set off a rebuild
// by itself; it shows only when something else does. Add new changing values here along with their
// rows.
std::string DebugPane::shownState() const {
    auto& model = *model_;
    auto& updater = Updater::shared();
    nlohmann::json state;
    state["updater"] = {updater.controller() != nullptr, updater.canCheck(), updater.feedURL(),
                        Prefs::shared()[Settings::devBuilds]};
    if (auto* controller = updater.controller())
        state["checked"] = AboutInfo::lastCheckText(controller->updater().lastUpdateCheckDate(),
                                                     Platform::WallClock::now());
    if (auto& app = model.lastApp()) {
        // Ages go in as the text shown, here and for the Safari usage, not as times: a route
        // moving from 61 to 62 seconds ago matters only if its wording changes.
        state["app"] = {app->id, app->name, app->icon.file.value_or(""), storedStrategy(app->id)};
        if (auto& route = model.route(); route && route->bundle == app->id)
            state["route"] = {route->engine, route->reason, ago(wallTime(route->at))};
    }
    state["signals"] = {model.permissionSignals(), model.safariSignals()};
    if (auto& usage = model.safariUsage())
        state["usage"] = {usage->count, ago(since1970(usage->lastUse))};
    if (auto& analytics = model.analytics())
        state["analytics"] = {analytics->sending, analytics->pending, analytics->recent};
    state["tools"] = {model.flushing(), model.liveRunning(), static_cast<int>(selfTest_.stage), selfTest_.passed,
                      selfTest_.failed, liveTarget_, liveCount_, liveRequest_.value_or(""), copied_};
    // The report file can appear after the run without any field of the pane changing, so its
    // existence is part of the state; it decides whether the "Report" button is there.
    if (liveRequest_)
        state["liveReport"] = Platform::Files::exists(Platform::Files::join(SelfTest::supportDir(), liveReport(*liveRequest_)));
    return state.dump();
}

void DebugPane::build() {
    // Clears the widgets first and then the pointers to them, so parts_ doesn't carry a pointer
    // from the previous build into this one. Parts that a section leaves out this time, such as a
    // report button, stay null.
    clear();
    parts_ = {};
    ++builds_;
    // Taken before the sections read the state. If something changes while they are built, the
    // snapshot is the older one, and the next comparison rebuilds rather than missing it.
    shown_ = shownState();
    thisCopy();
    developmentBuilds();
    currentApp();
    signalSection("Permissions, raw signals", model_->permissionSignals(), parts_.permissionRows,
                  "Blocked, or no event tap although the permission is granted, means macOS has not applied it "
                  "to this process yet: quit and reopen Kestrova.");
    safari();
    onboarding();
    statistics();
    tests();
    captures();
    logs();
    hideRow();
    ksGlassButton(*this, Prominent::No);
}

// Texts ----------------------------------------------------------------------------------------------

std::string DebugPane::info(const std::string& key) {
    return Platform::Bundle::main().infoString(key).value_or("?");
}

// With 8 passed and 2 failed the text is "2 of 10 checks failed."; the total is the sum of the
// two, as the state keeps no separate one.
std::string DebugPane::selfTestText(const SelfTestState& state) {
    switch (state.stage) {
    case SelfTestState::Stage::idle:
        return "Types real keys into a test window and checks the result.";
    case SelfTestState::Stage::running:
        return "Running… keep your hands off the keyboard.";
    case SelfTestState::Stage::done:
        break;
    }
    if (state.failed == 0) return "All " + std::to_string(state.passed) + " checks passed.";
    return std::to_string(state.failed) + " of " + std::to_string(state.passed + state.failed) + " checks failed.";
}

// Counts lines by how they begin; other lines are skipped. For "PASS a\nFAIL b" the first break is
// at 6, the second line starts at 7 and runs to the end at 13, and start becomes 14, which ends
// the loop with one of each.
DebugPane::SelfTestState DebugPane::counted(const std::string& report) {
    int passed = 0, failed = 0;
    size_t start = 0;
    while (start < report.size()) {
        auto end = report.find('\n', start);
        // The last line may lack a line break; it is counted all the same.
        if (end == std::string::npos) end = report.size();
        std::string_view line(report.data() + start, end - start);
        if (line.starts_with("PASS")) ++passed;
        if (line.starts_with("FAIL")) ++failed;
        start = end + 1;
    }
    return SelfTestState::done(passed, failed);
}

// Derives the report's file name from the request, so it has to agree with the name the run writes
// to. "notes 200" gives "live-notes.log" and "trace notes 20" gives "live-trace-notes.log"; a
// missing target becomes "textedit". The count isn't part of the name, so two runs on one target
// share a name.
std::string DebugPane::liveReport(const std::string& request) {
    auto parts = words(request);
    std::string name;
    if (!parts.empty() && parts[0] == "trace")
        name = "live-trace-" + (parts.size() > 1 ? parts[1].toStdString() : std::string("textedit"));
    else
        name = "live-" + (parts.empty() ? std::string("textedit") : parts[0].toStdString());
    return name + ".log";
}

std::string DebugPane::liveRunRequest(const std::string& target, int count) {
    return target + " " + std::to_string(count);
}

std::string DebugPane::liveTraceRequest(const std::string& target, int count) {
    // A trace takes a tenth of the stepper's count, rounded down, but at least 10: 50 gives 10,
    // 250 gives 25 and 500 gives 50. The word order matters, as liveReport() reads the target from
    // the second word.
    return "trace " + target + " " + std::to_string(count < 100 ? 10 : count / 10);
}

std::vector<std::pair<std::string, std::string>> DebugPane::liveTargetEntries() {
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto& [key, target] : LiveLab::targets()) {
        // The key is added only where it tells something new: a target named "Notes" with the key
        // "notes" shows as "Notes", while one whose lowercased name differs shows both, with a dot
        // between.
        bool sameWord = Look::text(target.name).toLower().toStdString() == key;
        entries.emplace_back(key, sameWord ? target.name : target.name + " \u00B7 " + key);
    }
    // The table is ordered by key already; a stable sort keeps it so whatever holds it.
    std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return entries;
}

// Row builders ---------------------------------------------------------------------------------------

MonoLabel* DebugPane::mono(const std::string& text) {
    return new MonoLabel(text);
}

QWidget* DebugPane::flag(bool on) {
    auto* flag = new QWidget;
    auto* layout = boxLayout<QHBoxLayout>(flag, {0, 0, 0, 0}, 6);
    layout->addWidget(new Dot(on, flag), 0, Qt::AlignVCenter);
    auto* text = secondaryText(on ? "Yes" : "No");
    text->setParent(flag);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    return flag;
}

// Signals arrive as text; the two truth values become a dot with a word and anything else is shown
// as it is. Pass a std::string, not a literal: a literal converts to bool before it converts to a
// string and would pick the other overload.
QWidget* DebugPane::flag(const std::string& value) {
    if (value == "true") return flag(true);
    if (value == "false") return flag(false);
    return mono(value);
}

// Sections -------------------------------------------------------------------------------------------

void DebugPane::thisCopy() {
    auto* section = addSection("This copy");
    parts_.headers.push_back("This copy");
    parts_.version = secondaryText(info("CFBundleShortVersionString") + " (" + info("CFBundleVersion") + ")");
    setInk(*parts_.version, Look::ink(Ink::primary));
    section->addRow(labelledRow("Version", std::nullopt, parts_.version));
    bool dev = Updater::isDevBuild();
    parts_.buildType = secondaryText(dev ? "Development" : "Stable");
    if (dev) setInk(*parts_.buildType, Look::system(SystemColors::orange));
    section->addRow(labelledRow("Build type", std::nullopt, parts_.buildType));
    auto reason = Updater::disabledReason();
    parts_.updates = secondaryText(reason ? "Off: " + *reason : std::string("On"));
    section->addRow(labelledRow("Updates", std::nullopt, parts_.updates));
}

void DebugPane::developmentBuilds() {
    auto* section = addSection("Development builds");
    parts_.headers.push_back("Development builds");
    auto& updater = Updater::shared();
    auto* controller = updater.controller();
    auto* toggle = new Switch;
    // Set before the signal is connected, so that building the page doesn't write the setting back
    // through setDevBuilds().
    toggle->setChecked(Prefs::shared()[Settings::devBuilds]);
    // Without a controller there is nothing to update with, so the switch and the button below are
    // disabled but keep their rows.
    toggle->setEnabled(controller != nullptr);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [](bool on) { Updater::shared().setDevBuilds(on); });
    parts_.devBuilds = toggle;
    section->addRow(labelledRow("Dev Builds",
                                "Updates also offer development builds. Whichever is newer, dev or stable, is "
                                "installed; turning this off keeps the current build until a newer stable release.",
                                toggle));

    auto* check = button("Check Now");
    check->setEnabled(controller != nullptr && updater.canCheck());
    QObject::connect(check, &QPushButton::clicked, check, [] { Updater::shared().checkForUpdates(); });
    parts_.checkNow = check;
    auto last = controller ? controller->updater().lastUpdateCheckDate() : std::nullopt;
    auto* row = labelledRow("Check for updates", AboutInfo::lastCheckText(last, Platform::WallClock::now()), check);
    parts_.checkDescription = description(row);
    section->addRow(row);

    parts_.feed = mono(updater.feedURL());
    section->addRow(labelledRow("Feed", std::nullopt, parts_.feed));
}

void DebugPane::currentApp() {
    auto* section = addSection("Engine in the last app");
    parts_.headers.push_back("Engine in the last app");
    footer(*section, "Every app is also listed in Apps.");
    auto& app = model_->lastApp();
    // Until another application has been used there is nothing to show, and the parts for the
    // engine and the route stay null.
    if (!app) {
        parts_.lastAppHint = secondaryText("Switch to another app and back: this shows the app you used last.");
        parts_.lastAppHint->setWordWrap(true);
        section->addRow(parts_.lastAppHint);
        return;
    }

    auto* row = new QWidget;
    auto* rowLayout = boxLayout<QHBoxLayout>(row, {0, 3, 0, 3}, 10);
    auto* label = new QWidget(row);
    auto* labelLayout = boxLayout<QHBoxLayout>(label, {0, 0, 0, 0}, 10);
    labelLayout->addWidget(new AppIcon(app->icon, label), 0, Qt::AlignVCenter);
    auto* names = new QWidget(label);
    auto* namesLayout = boxLayout<QVBoxLayout>(names, {0, 0, 0, 0}, 2);
    parts_.lastAppName = textLabel(app->name, Look::font(TextStyle::body), Look::ink(Ink::primary), names);
    namesLayout->addWidget(parts_.lastAppName);
    namesLayout->addWidget(textLabel(app->id, Look::font(TextStyle::callout, std::nullopt, FontDesign::Monospaced),
                                     Look::ink(Ink::secondary), names));
    labelLayout->addWidget(names, 1, Qt::AlignVCenter);
    rowLayout->addWidget(label, 1);
    auto* picker = new PopUpButton(row);
    picker->setAccessibleName("Vim engine");
    picker->setFixedWidth(150);
    for (auto& option : kEngines) {
        if (option.value.empty()) {
            // A separator takes an index of its own in the combo box, so the choice is looked up
            // by item data in both directions and not by position.
            picker->insertSeparator(picker->count());
            continue;
        }
        picker->addItem(Look::text(option.title), Look::text(option.value));
    }
    // A stored strategy that is none of the options gives -1, which leaves the picker with no
    // choice instead of showing a wrong one.
    picker->setCurrentIndex(picker->findData(Look::text(storedStrategy(app->id))));
    std::weak_ptr<DebugModel> weak = model_;
    // `activated` comes from a user's choice and not from setCurrentIndex() above, so building the
    // row doesn't store anything. The identifier is copied because the model's last application
    // may be another one by the time an item is chosen.
    QObject::connect(picker, &QComboBox::activated, picker, [weak, picker, id = app->id](int index) {
        if (auto model = weak.lock()) model->setStrategy(id, picker->itemData(index).toString().toStdString());
    });
    rowLayout->addWidget(picker, 0, Qt::AlignVCenter);
    parts_.engine = picker;
    section->addRow(row);

    auto& route = model_->route();
    // The model keeps one route, which may belong to another application than the last one used;
    // it is shown only when the two agree, and otherwise the row asks for a key press.
    bool matches = route && route->bundle == app->id;
    QWidget* content;
    if (matches) {
        content = new QWidget;
        auto* column = boxLayout<QVBoxLayout>(content, {0, 0, 0, 0}, 2);
        parts_.routeEngine = textLabel(route->engine, Look::font(TextStyle::body, FontWeight::Medium),
                                       Look::ink(Ink::primary), content);
        parts_.routeEngine->setAlignment(Qt::AlignRight);
        column->addWidget(parts_.routeEngine, 0, Qt::AlignRight);
        parts_.routeAge = textLabel(ago(wallTime(route->at)), Look::font(TextStyle::caption), Look::ink(Ink::secondary), content);
        column->addWidget(parts_.routeAge, 0, Qt::AlignRight);
    } else {
        content = parts_.noRoute = secondaryText("No key handled yet");
    }
    auto* routeRow = labelledRow("Last used",
                                 matches ? "Because " + route->reason + "."
                                         : std::string("Press a Vim key in a text field of this app, then come back."),
                                 content);
    parts_.routeDescription = description(routeRow);
    section->addRow(routeRow);
}

// Shared by the permission and the Safari signals. `rows` is the caller's list in parts_, filled
// with title and content in display order; build() has just emptied it, so appending can't double
// the entries. The section is returned so that safari() can add rows below the signals.
FormSection* DebugPane::signalSection(std::string_view header, const std::vector<DebugModel::Signal>& shown,
                              std::vector<std::pair<QString, QWidget*>>& rows,
                              std::optional<std::string_view> footerText) {
    auto* section = addSection(header);
    parts_.headers.push_back(Look::text(header));
    if (footerText) footer(*section, *footerText);
    for (auto& [title, value] : shown) {
        auto* content = flag(value);
        rows.emplace_back(Look::text(title), content);
        section->addRow(labelledRow(title, std::nullopt, content));
    }
    return section;
}

void DebugPane::safari() {
    auto* section = signalSection("Safari extension", model_->safariSignals(), parts_.safariRows, std::nullopt);
    std::string last = "Never";
    if (auto& usage = model_->safariUsage()) {
        last = ago(since1970(usage->lastUse)) + " \u00B7 " + std::to_string(usage->count) + " in total";
    }
    parts_.lastCommand = secondaryText(last);
    section->addRow(labelledRow("Last command", std::nullopt, parts_.lastCommand));
    auto* refresh = button("Refresh");
    // The extension's answer can come long after the click, when the pane has been rebuilt or
    // closed. Neither handler therefore keeps the model alive: a late answer finds the weak
    // pointer empty and is dropped.
    std::weak_ptr<DebugModel> weak = model_;
    QObject::connect(refresh, &QPushButton::clicked, refresh, [weak] {
        auto& bridge = SafariBridge::shared();
        // Published before the state is asked for, so the extension has fresh data to read by the
        // time the answer refreshes the page.
        bridge.publish(SafariBridge::Publication::Forced);
        bridge.refreshExtensionState([weak] {
            if (auto model = weak.lock()) model->refresh();
        });
    });
    parts_.safariRefresh = refresh;
    section->addRow(labelledRow("Shared state",
                                "Writes the state for the extension again and asks Safari whether it is turned on.",
                                refresh));
}

void DebugPane::onboarding() {
    auto* section = addSection();
    auto* start = button("Start Onboarding");
    QObject::connect(start, &QPushButton::clicked, start,
                     [] { OnboardingController::shared().show(std::nullopt); });
    parts_.startOnboarding = start;
    section->addRow(labelledRow("Onboarding",
                                "Replays the intro and the guided tour. Your settings change only if you finish it.",
                                start));
}

void DebugPane::statistics() {
    auto* section = addSection("Anonymous statistics");
    parts_.headers.push_back("Anonymous statistics");
    auto& analytics = model_->analytics();
    // Missing analytics count as not sending with nothing waiting, so both rows stay in place and
    // only "Newest" depends on there being recent events.
    parts_.sends = flag(analytics && analytics->sending);
    section->addRow(labelledRow("This copy sends", std::nullopt, parts_.sends));
    parts_.pending = secondaryText(std::to_string(analytics ? analytics->pending : 0));
    section->addRow(labelledRow("Waiting to be sent", std::nullopt, parts_.pending));
    if (analytics && !analytics->recent.empty()) {
        std::string joined;
        for (auto& name : analytics->recent)
            joined += (joined.empty() ? "" : ", ") + name;
        parts_.newest = mono(joined);
        section->addRow(labelledRow("Newest", std::nullopt, parts_.newest));
    }
    bool flushing = model_->flushing();
    auto* send = button(flushing ? "Sending…" : "Send Now");
    // Disabled while a flush runs, so a second press can't start another, and when this copy sends
    // nothing at all.
    send->setEnabled(!flushing && analytics && analytics->sending);
    std::weak_ptr<DebugModel> weak = model_;
    QObject::connect(send, &QPushButton::clicked, send, [weak] {
        if (auto model = weak.lock()) model->flushAnalytics();
    });
    parts_.sendNow = send;
    section->addRow(labelledRow("Send queued events", "Normally sent once a minute.", send));
}

void DebugPane::tests() {
    auto* section = addSection("Tests");
    parts_.headers.push_back("Tests");
    bool running = selfTest_.stage == SelfTestState::Stage::running;
    // Stays null unless a run has finished, and is handed to labelledRow() in the list either way.
    QAbstractButton* report = nullptr;
    if (selfTest_.stage == SelfTestState::Stage::done) {
        report = parts_.selfTestReport = button("Report");
        QObject::connect(report, &QPushButton::clicked, report, [] {
            Platform::workspace().openFile(Platform::Files::join(SelfTest::supportDir(), "selftest.log"));
        });
    }
    auto* run = button(running ? "Running…" : "Run");
    run->setEnabled(!running);
    QObject::connect(run, &QPushButton::clicked, this, [this] { runSelfTest(); });
    parts_.selfTestRun = run;
    auto* selfTestRow = labelledRow("Self-test", selfTestText(selfTest_), {report, run}, 8);
    parts_.selfTestDescription = description(selfTestRow);
    section->addRow(selfTestRow);

    auto* picker = new PopUpButton;
    picker->setAccessibleName("App");
    picker->setFixedWidth(170);
    for (auto& [key, label] : liveTargetEntries())
        picker->addItem(Look::text(label), Look::text(key));
    picker->setCurrentIndex(picker->findData(Look::text(liveTarget_)));
    QObject::connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        setLiveTarget(picker->itemData(index).toString().toStdString());
    });
    parts_.liveTargetPicker = picker;
    auto* stepper = new Stepper;
    // The range has to come before the value: a spin box starts with a maximum of 99 and would cut
    // a count of 200 down to it. The signal is connected after both, so filling in the stored
    // count doesn't pass for a user's step.
    stepper->setRange(10, 500);
    stepper->setSingleStep(10);
    stepper->setValue(liveCount_);
    QObject::connect(stepper, &QSpinBox::valueChanged, this, [this](int value) { setLiveCount(value); });
    parts_.liveCountStepper = stepper;
    // The stepper draws only its arrows: its count stands beside it as its label.
    parts_.liveCountLabel = textLabel(std::to_string(liveCount_), Look::font(TextStyle::body),
                                      Look::ink(Ink::primary));
    section->addRow(labelledRow("Live Lab",
                                "Random key sequences typed into the app and compared with real Vim. Keep your hands "
                                "off the keyboard.",
                                {picker, parts_.liveCountLabel, stepper}, 6));

    bool liveRunning = model_->liveRunning();
    auto* group = new QWidget;
    auto* groupLayout = boxLayout<QHBoxLayout>(group, {0, 0, 0, 0}, 8);
    auto reportPath = liveRequest_ ? Platform::Files::join(SelfTest::supportDir(), liveReport(*liveRequest_)) : "";
    // Offered only for a request made from this pane, once the run is over and its file is there;
    // a report half written during a run can't be opened from here.
    if (liveRequest_ && !liveRunning && Platform::Files::exists(reportPath)) {
        auto* open = parts_.liveReport = button("Report");
        // The path is copied into the handler, so the button opens the report it was made for even
        // if another request has been set since.
        QObject::connect(open, &QPushButton::clicked, open,
                         [reportPath] { Platform::workspace().openFile(reportPath); });
        groupLayout->addWidget(open);
    }
    auto* runLab = parts_.runLiveLab = button(liveRunning ? "Running…" : "Run Live Lab");
    QObject::connect(runLab, &QPushButton::clicked, this, [this] { runLiveLab(); });
    groupLayout->addWidget(runLab);
    auto* trace = parts_.runTrace = button("Run Trace");
    QObject::connect(trace, &QPushButton::clicked, this, [this] { runTrace(); });
    groupLayout->addWidget(trace);
    // Disables the whole group, so neither run can start while one is going, whichever of the two
    // it was.
    group->setEnabled(!liveRunning);
    parts_.liveGroup = group;
    section->addRow(
        labelledRow("Run", "Trace checks text and cursor after every command of one long scenario.", group));
}

void DebugPane::captures() {
    auto* section = addSection("Captures");
    parts_.headers.push_back("Captures");
    auto* indicators = parts_.captureIndicators = button("Capture");
    QObject::connect(indicators, &QPushButton::clicked, this, [this] { captureIndicators(); });
    section->addRow(labelledRow("Mode indicator states",
                                "Shows every state of the island on this display and saves each as a PNG.",
                                indicators));
    auto* pages = parts_.capturePages = button("Capture");
    QObject::connect(pages, &QPushButton::clicked, this, [this] { capturePages(); });
    section->addRow(labelledRow("Settings pages", "Saves every page of this window as a PNG.", pages));
}

void DebugPane::logs() {
    auto* section = addSection("Logs and files");
    parts_.headers.push_back("Logs and files");
    // copied_ is part of the snapshot, so the title turns to "Copied" and back through ordinary
    // rebuilds.
    auto* copy = parts_.copy = button(copied_ ? "Copied" : "Copy");
    QObject::connect(copy, &QPushButton::clicked, this, [this] { copyDiagnostics(); });
    section->addRow(labelledRow("Diagnostics", "Settings, permissions and engine state as text. No typed text.", copy));
    auto* open = parts_.openLog = button("Open");
    QObject::connect(open, &QPushButton::clicked, open, [] { Platform::workspace().openFile(Log::url()); });
    section->addRow(labelledRow("Log", std::nullopt, open));
    auto* show = parts_.showFolder = button("Show in Finder");
    QObject::connect(show, &QPushButton::clicked, show,
                     [] { Platform::workspace().revealInFileViewer({SelfTest::supportDir()}); });
    section->addRow(labelledRow("Settings folder", std::nullopt, show));
}

void DebugPane::hideRow() {
    auto* section = addSection();
    auto* hide = parts_.hide = button("Hide");
    section->addRow(labelledRow("Hide Debug",
                                "Removes this page from the sidebar. Dev Builds stays as it is. Click the version in "
                                "About seven times to bring it back.",
                                hide));
    // The navigation is held weakly and may be gone, in which case only the setting is written.
    // Moving to About comes first, so the page isn't taken out of the sidebar while it is still
    // the one selected.
    QObject::connect(hide, &QAbstractButton::clicked, this, [this] {
        // This pane is replaced by About and goes after the click; the setting is read afresh.
        if (auto nav = navigation_.lock()) nav->go(Pane::about);
        Prefs::shared().set(Settings::debugMenuEnabled, false);
    });
}

// Actions --------------------------------------------------------------------------------------------

void DebugPane::runSelfTest() {
    // Set before the run starts and not after, so a report that came in straight away wouldn't be
    // overwritten with "running".
    selfTest_ = {SelfTestState::Stage::running};
    QPointer<DebugPane> self(this);
    bool taken = SelfTest::shared().runAsync([self](const std::string& report) {
        // The run belongs to the shared self-test and goes on without the pane; a report that
        // finds it closed is dropped here.
        if (!self) return;
        self->selfTest_ = counted(report);
        self->changed();
    });
    // A run already under way (one the request file started) keeps its report to itself: the row
    // goes back to idle rather than waiting for an answer that never comes.
    if (!taken) selfTest_ = {};
    changed();
}

void DebugPane::setLiveTarget(std::string key) {
    liveTarget_ = std::move(key);
    changed();
}

void DebugPane::setLiveCount(int count) {
    // The stepper keeps to the same range, but other callers needn't: 7 becomes 10 and 900 becomes
    // 500.
    liveCount_ = std::clamp(count, 10, 500);
    // The number is updated at once instead of waiting for the queued rebuild, so it keeps up
    // while an arrow is pressed repeatedly.
    if (parts_.liveCountLabel) parts_.liveCountLabel->setText(QString::number(liveCount_));
    changed();
}

// Both kinds of run come through here. The request is remembered first because the report's name
// is derived from it later; the model is refreshed only after the start, so that it can see the
// run as under way and the buttons are disabled.
void DebugPane::startLive(std::string request) {
    liveRequest_ = request;
    LiveLab::shared().runAsync(request);
    model_->refresh();
    changed();
}

void DebugPane::runLiveLab() {
    startLive(liveRunRequest(liveTarget_, liveCount_));
}

void DebugPane::runTrace() {
    startLive(liveTraceRequest(liveTarget_, liveCount_));
}

void DebugPane::copyDiagnostics() {
    auto& pasteboard = Platform::generalPasteboard();
    // Emptied first, so the copied text isn't left beside other formats of the earlier contents.
    pasteboard.clearContents();
    pasteboard.setString(Diagnostics::summary());
    copied_ = true;
    changed();
    // Each press ends its own "Copied", so the first reset ends it for all.
    QPointer<DebugPane> self(this);
    Platform::Queue::main()->asyncAfter(kCopiedFor, [self] {
        if (!self) return;
        self->copied_ = false;
        self->changed();
    });
}

// The captures are given no callback here, so the folder is opened after a fixed wait, which has
// to be long enough for the files to be written. Closing the pane in the meantime cancels the
// reveal.
void DebugPane::revealLater(Platform::Duration delay) {
    QPointer<DebugPane> self(this);
    Platform::Queue::main()->asyncAfter(delay, [self] {
        if (self) Platform::workspace().revealInFileViewer({SelfTest::supportDir()});
    });
}

void DebugPane::captureIndicators() {
    IndicatorCapture::run();
    revealLater(kRevealAfterIndicators);
}

void DebugPane::capturePages() {
    // Collects each page except this one, by its raw value, which is the form UICapture::run()
    // takes.
    std::vector<std::string> pages;
    for (auto pane : allPanes())
        if (pane != Pane::debug) pages.emplace_back(rawValue(pane));
    UICapture::run(pages);
    revealLater(kRevealAfterPages);
}

} // namespace Kestrova::UI
