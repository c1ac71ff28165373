/*
 * Lays out the About pane from the updater's present state and runs the hidden click sequence on
 * its version line. Each announcement by the updater sends the pane through build() again, which
 * replaces every widget but leaves the click count, the note and its opacity in the pane itself. A
 * click goes through versionTapped() to setNote(), which retargets the opacity and kicks the
 * ticker; the ticker then calls noteFrame() until the fade is over. The widget pointers in
 * `parts_` hold only until the next build.
 */
#include "Kestrova/UI/AboutPane.hpp"

#include "Kestrova/Services/Updater.hpp"
#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Workspace.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Kestrova::UI {

namespace {

// A label that takes single clicks.
class ClickableLabel final : public QLabel {
  public:
    ClickableLabel(const QString& text, std::function<void()> clicked, QWidget* parent = nullptr)
        : QLabel(text, parent), clicked_(std::move(clicked)) {}

  protected:
    // The release counts only inside the label, so dragging off it before letting go cancels the
    // click.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) clicked_();
    }

  private:
    std::function<void()> clicked_;
};

// A text link in the accent colour that opens `url`.
QLabel* link(std::string_view title, std::string url) {
    // The lambda owns a copy of the address, as it runs long after this function has returned.
    auto* label = new ClickableLabel(Look::text(title), [url] { Platform::workspace().openURL(url); });
    label->setFont(Look::font(TextStyle::body));
    label->setCursor(Qt::PointingHandCursor);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::accent));
    label->setPalette(palette);
    return label;
}

// The caption under the version line, drawn at the pane's fading opacity.
class NoteLabel final : public QLabel {
  public:
    // The label keeps a reference to the pane, so it must not outlive it; build() places it among
    // the pane's own widgets.
    NoteLabel(const AboutPane& pane, QWidget* parent) : QLabel(parent), pane_(pane) {
        setFont(Look::font(TextStyle::caption));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
        setPalette(palette);
    }

  protected:
    // Replaces QLabel's own painting in order to apply the opacity, which is read afresh at each
    // paint. A repaint is therefore all that a step of the fade needs.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(pane_.noteOpacity());
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

  private:
    const AboutPane& pane_;
};

} // namespace

AboutPane::AboutPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent)
    : PaneBody(parent), navigation_(std::move(navigation)),
      fading_([this] { noteFrame(); }, [this] { return !noteOpacity_.settled(Platform::Clock::now()); },
              [this] { return isVisible(); }) {
    // The first build comes before observing, so the callback has a finished layout to replace.
    // The callback captures the pane, which is why the observation is kept as a member.
    build();
    observation_ = Updater::shared().observe([this] {
        build();
        showRebuilt();
    });
}

AboutPane::~AboutPane() = default;

void AboutPane::noteFrame() {
    // The pointer is null for a moment during build(), between the reset of the parts and the new
    // label.
    if (!parts_.note) return;
    parts_.note->update();
    // Faded out: the line gives its room back.
    if (!debugNote_ && noteOpacity_.settled(Platform::Clock::now())) parts_.note->hide();
}

double AboutPane::noteOpacity() const {
    return noteOpacity_.value(Platform::Clock::now());
}

// The click counter decides what a click leads to, given whether the Debug pane is enabled now;
// this method only carries the step out. A step without a value for the pane leaves the setting
// alone, and its note may be left, cleared or set.
void AboutPane::versionTapped() {
    auto& prefs = Prefs::shared();
    auto step = clicks_.click(prefs[Settings::debugMenuEnabled]);
    if (step.debugPane) {
        prefs.set(Settings::debugMenuEnabled, *step.debugPane);
        Log::write(step.logLine);
    }
    using Note = AboutInfo::VersionClicks::Step::Note;
    if (step.note == Note::clear) setNote(std::nullopt);
    if (step.note == Note::set) setNote(step.noteText);
    // The setting has been written by now, so the Debug pane is already enabled when navigation
    // goes there. A pane made without navigation stays where it is.
    if (step.openDebugPane && navigation_) navigation_->go(Pane::debug);
}

// Takes the new note, or nothing to fade the present one out.
void AboutPane::setNote(std::optional<std::string> note) {
    debugNote_ = std::move(note);
    // The old text is kept when the note is cleared, since the label still has to draw it while it
    // fades.
    if (debugNote_) noteShown_ = *debugNote_;
    // Replacing one note by another leaves the target at 1, so the text changes without a new
    // fade. Clearing it halfway through a fade starts down from the opacity reached.
    noteOpacity_.retarget(debugNote_ ? 1 : 0, Platform::Clock::now());
    if (parts_.note) {
        parts_.note->setText(Look::text(noteShown_));
        parts_.note->show(); // hidden again once it has faded out
    }
    // Kicked last, because the ticker starts only if the opacity is already moving.
    fading_.kick();
}

void AboutPane::build() {
    clear();
    // The old widgets are being replaced, so no pointer to them may remain. Parts that the chosen
    // update branch does not make stay null: `manualRow` and `download` with a controller,
    // `checkNow` and the switches without one.
    parts_ = {};
    ++builds_;
    auto& updater = Updater::shared();

    // The header and the web site.
    auto* top = addSection();
    auto* header = new QWidget;
    auto* row = boxLayout<QHBoxLayout>(header, {0, 6, 0, 6}, 16);
    row->addWidget(new AppGlyph(64, header), 0, Qt::AlignVCenter);
    auto* texts = new QWidget(header);
    auto* column = boxLayout<QVBoxLayout>(texts, {0, 0, 0, 0}, 3);
    auto* name = new QLabel("Kestrova", texts);
    name->setFont(Look::font(TextStyle::title2, FontWeight::Bold));
    column->addWidget(name);
    auto* version = new ClickableLabel(
        Look::text("Version " + AboutInfo::version(Platform::Bundle::main())), [this] { versionTapped(); },
        texts);
    version->setFont(Look::font(TextStyle::body));
    QPalette secondary = version->palette();
    secondary.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    version->setPalette(secondary);
    column->addWidget(version, 0, Qt::AlignLeft);
    parts_.version = version;
    parts_.note = new NoteLabel(*this, texts);
    // Note text and state come from the pane, so a note that is set survives a rebuild. One that
    // was fading out is hidden at once, as `debugNote_` is already empty.
    parts_.note->setText(Look::text(noteShown_));
    parts_.note->setVisible(debugNote_.has_value());
    column->addWidget(parts_.note);
    row->addWidget(texts, 1, Qt::AlignVCenter);
    top->addRow(header);
    parts_.website = link(BuildSettings::websiteHost, BuildSettings::website);
    top->addRow(labelledRow("Website", "News, downloads and the public feedback board.", parts_.website));

    // The updates.
    auto* updates = addSection("Updates");
    auto* controller = updater.controller();
    // Without a controller there is nothing to check or switch, so the section holds a download
    // link instead.
    if (!controller) {
        parts_.download = link("Download", BuildSettings::downloadPage);
        parts_.manualRow =
            labelledRow("Manual updates",
                        std::string("This copy does not update itself. Get the latest version from ") +
                            BuildSettings::websiteHost + ".",
                        parts_.download);
        updates->addRow(parts_.manualRow);
    } else {
        auto& framework = controller->updater();
        auto* check = new GlassButton("Check Now", Prominent::No);
        check->setEnabled(updater.canCheck());
        // The handler asks for the shared updater when clicked and captures nothing from this
        // build.
        QObject::connect(check, &QPushButton::clicked, check, [] { Updater::shared().checkForUpdates(); });
        parts_.checkNow = check;
        auto* checkRow = labelledRow(
            "Check for updates",
            AboutInfo::lastCheckText(framework.lastUpdateCheckDate(), Platform::WallClock::now()), check);
        updates->addRow(checkRow);
        // The row does not hand out its help label, so it is found by the opening words of its
        // text. Those words must match what lastCheckText() produces, or `lastChecked` stays null.
        for (auto* label : checkRow->findChildren<QLabel*>())
            if (label->text().startsWith("Last checked") || label->text().startsWith("Not checked"))
                parts_.lastChecked = label;

        parts_.automaticChecks = new Switch;
        // Set before the signal is connected: otherwise showing the stored state would count as a
        // toggle, write it back and announce a change in the middle of build().
        parts_.automaticChecks->setChecked(framework.automaticallyChecksForUpdates());
        QObject::connect(parts_.automaticChecks, &QAbstractButton::toggled, parts_.automaticChecks,
                         [](bool on) {
                             auto& service = Updater::shared();
                             // The controller is looked up again at each toggle instead of
                             // capturing `framework`, and a toggle without one writes nothing.
                             if (auto* running = service.controller())
                                 running->updater().setAutomaticallyChecksForUpdates(on);
                             // The announcement rebuilds the pane, which brings the downloads
                             // switch below in line with the new value.
                             service.announce();
                         });
        updates->addRow(labelledRow("Check automatically", "Looks for a new version once a day.",
                                    parts_.automaticChecks));

        parts_.automaticDownloads = new Switch;
        parts_.automaticDownloads->setChecked(framework.automaticallyDownloadsUpdates());
        // Automatic downloads depend on automatic checks. The switch keeps showing its stored
        // value while it cannot be changed.
        parts_.automaticDownloads->setEnabled(framework.automaticallyChecksForUpdates());
        QObject::connect(parts_.automaticDownloads, &QAbstractButton::toggled, parts_.automaticDownloads,
                         [](bool on) {
                             auto& service = Updater::shared();
                             if (auto* running = service.controller())
                                 running->updater().setAutomaticallyDownloadsUpdates(on);
                             service.announce();
                         });
        auto* downloadsRow =
            labelledRow("Download and install automatically",
                        "Installs the update in the background and when Kestrova next restarts.",
                        parts_.automaticDownloads);
        // The whole row is disabled as well, so that its title and help text follow the switch.
        downloadsRow->setEnabled(framework.automaticallyChecksForUpdates());
        updates->addRow(downloadsRow);
    }

    // Feedback.
    auto* feedback = addSection("Feedback");
    auto* bug = new GlassButton("Report a Bug…", Prominent::No);
    // The button is also the connection's context, so the connection ends when a rebuild deletes
    // it.
    QObject::connect(bug, &QPushButton::clicked, bug,
                     [] { FeedbackWindowController::shared().show(FeedbackKind::bug); });
    parts_.reportBug = bug;
    feedback->addRow(labelledRow("Something does not work",
                                 "Sends a report with optional diagnostics. No text you typed is included.",
                                 bug));
    auto* feature = new GlassButton("Suggest a Feature…", Prominent::No);
    QObject::connect(feature, &QPushButton::clicked, feature,
                     [] { FeedbackWindowController::shared().show(FeedbackKind::feature); });
    parts_.suggestFeature = feature;
    feedback->addRow(labelledRow("Missing something",
                                 "Ideas and requests go to the same place and are all read.", feature));
}

} // namespace Kestrova::UI
