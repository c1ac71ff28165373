#include "Kestrova/UI/SettingsPanes.hpp"
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/Support/BuildSettings.hpp"
#include "Kestrova/Keys/InputSourceSwitcher.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Onboarding/Restart.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Services/Resume.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Files.hpp"
#include "Platform/LoginItems.hpp"
#include "Platform/OpenPanel.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Kestrova::UI {

namespace {

Prefs& prefs() {
    return Prefs::shared();
}

QLabel* footerLabel(QLabel* footer, std::string_view text) {
    footer->setText(Look::text(text));
    footer->setWordWrap(true);
    QPalette palette = footer->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    footer->setPalette(palette);
    footer->show();
    return footer;
}

QLabel* styledLabel(std::string_view text, const QFont& font, QWidget* parent = nullptr) {
    auto* label = new QLabel(Look::text(text), parent);
    label->setTextFormat(Qt::PlainText); // app names and stored texts stay as they are
    label->setFont(font);
    return label;
}

} // namespace

// General ---------------------------------------------------------------------------------------

GeneralPane::GeneralPane(QWidget* parent)
    : PaneBody(parent), trusted_(Permissions::accessibility()), listening_(Permissions::inputMonitoring()),
      needsRestart_(Permissions::needsRestart()),
      launchAtLogin_(Platform::loginItems().status() == Platform::LoginItemStatus::enabled) {
    build();
}

GeneralPane::~GeneralPane() = default;

QWidget* GeneralPane::permissionControl(bool ok, std::function<void()> grant) {
    if (ok) return new GrantedBadge(true);
    auto* button = new GlassButton("Grant…", Prominent::Yes);
    QObject::connect(button, &QPushButton::clicked, button, [grant = std::move(grant)] { grant(); });
    return button;
}

void GeneralPane::showEvent(QShowEvent* event) {
    PaneBody::showEvent(event);
    if (timer_) return;
    timer_ = Platform::Timer::repeating(Platform::Queue::main(), kRefreshInterval, kRefreshInterval,
                                        [self = QPointer<GeneralPane>(this)] {
                                            if (self) self->refresh();
                                        });
}

void GeneralPane::hideEvent(QHideEvent* event) {
    PaneBody::hideEvent(event);
    timer_.reset();
}

void GeneralPane::refresh() {
    bool trusted = Permissions::accessibility();
    bool listening = Permissions::inputMonitoring();
    bool needsRestart = Permissions::needsRestart();
    if (trusted == trusted_ && listening == listening_ && needsRestart == needsRestart_) return;
    trusted_ = trusted;
    listening_ = listening;
    needsRestart_ = needsRestart;
    build();
    showRebuilt();
}

void GeneralPane::setLaunchAtLogin(bool on) {
    auto& items = Platform::loginItems();
    std::string error;
    bool done = on ? items.registerMainApp(error) : items.unregisterMainApp(error);
    if (!done) Log::write("launch at login failed: " + error);
    launchAtLogin_ = items.status() == Platform::LoginItemStatus::enabled;
    if (!parts_.launchAtLogin) return;
    QSignalBlocker quiet(parts_.launchAtLogin);
    parts_.launchAtLogin->setChecked(launchAtLogin_);
    parts_.launchAtLogin->update();
}

void GeneralPane::build() {
    clear();
    parts_ = {};
    bool granted = trusted_ && listening_;

    auto* status = addSection();
    auto* statusRow = new QWidget;
    auto* statusLayout = boxLayout<QHBoxLayout>(statusRow, {0, 6, 0, 6}, 14);
    statusLayout->addWidget(new AppGlyph(48, statusRow));
    auto* lines = new QWidget(statusRow);
    auto* linesLayout = boxLayout<QVBoxLayout>(lines, {0, 0, 0, 0}, 3);
    parts_.title = styledLabel(granted ? "Kestrova is running" : "Kestrova needs permissions",
                               Look::font(TextStyle::title3, FontWeight::Semibold), lines);
    linesLayout->addWidget(parts_.title);
    parts_.subtitle = secondaryLabel(
        granted ? "Vim, Click and Scroll work in every app you have not turned off in Apps."
                : "Vim, Click and Scroll stay inactive until both permissions below are granted.",
        lines);
    parts_.subtitle->setWordWrap(true);
    linesLayout->addWidget(parts_.subtitle);
    statusLayout->addWidget(lines, 1, Qt::AlignVCenter);
    status->addRow(statusRow);

    auto* permissions = addSection("Permissions");
    auto* accessibility = permissionControl(trusted_, [] { PermissionGuide::shared().begin(std::nullopt); });
    parts_.grantAccessibility = trusted_ ? nullptr : static_cast<QAbstractButton*>(accessibility);
    permissions->addRow(labelledRow("Accessibility",
                                    "Reads and edits text fields, finds clickable elements and scroll areas.",
                                    accessibility));
    auto* input = permissionControl(
        listening_, [] { PermissionGuide::shared().begin(PermissionGuide::Kind::inputMonitoring); });
    parts_.grantInputMonitoring = listening_ ? nullptr : static_cast<QAbstractButton*>(input);
    permissions->addRow(labelledRow(
        "Input Monitoring", "Catches your shortcuts and keeps Normal mode keys away from the app.", input));
    if (needsRestart_) {
        auto* button = new GlassButton("Restart Kestrova", Prominent::Yes);
        QObject::connect(button, &QPushButton::clicked, button, [] { restartToApplyPermissions(); });
        parts_.restart = button;
        permissions->addRow(labelledRow(
            "Restart needed", "macOS says it is allowed, but Kestrova has to restart to use it.", button));
    }
    if (!granted && !needsRestart_) {
        auto* reset = new PushButton("Reset entries");
        QObject::connect(reset, &QPushButton::clicked, reset, [] {
            auto& guide = PermissionGuide::shared();
            guide.resetEntry(PermissionGuide::Kind::accessibility);
            guide.resetEntry(PermissionGuide::Kind::inputMonitoring);
            guide.begin(std::nullopt);
        });
        auto* again = new PushButton("Restart Kestrova");
        QObject::connect(again, &QPushButton::clicked, again, [] { restartToApplyPermissions(); });
        parts_.resetEntries = reset;
        parts_.troubleRestart = again;
        permissions->addRow(
            labelledRow("Switch is on but nothing works?",
                        "Remove Kestrova’s old entries, then add it again with the Grant buttons, or "
                        "restart the app.",
                        {reset, again}, 6));
    }
    parts_.permissionsFooter = footerLabel(
        permissions->footer(), granted ? "Both permissions are active. What you type never leaves your Mac."
                                       : "Granted means Kestrova can really use it, not only that the switch "
                                         "is on. What you type never leaves your Mac.");

    auto* application = addSection("Application");
    // Shows the system's answer, never the wish: a refused or pending registration reads as off.
    auto* login = new Switch;
    login->setChecked(launchAtLogin_);
    QObject::connect(login, &QAbstractButton::toggled, this, [this](bool on) { setLaunchAtLogin(on); });
    parts_.launchAtLogin = login;
    application->addRow(labelledRow("Launch at login", std::nullopt, login));
    parts_.showInMenuBar = addSwitchRow(*application, Settings::showMenuBarIcon, "Show in menu bar",
                                        "When hidden, open settings by launching Kestrova again.");

    auto* privacy = addSection("Privacy");
    parts_.analytics =
        addSwitchRow(*privacy, Settings::analyticsEnabled, "Share anonymous statistics and crash reports",
                     "Which features are used and when something crashes. Never what you type or what is on "
                     "your screen.");
    parts_.privacyFooter =
        footerLabel(privacy->footer(), std::string("Details are in the Privacy Policy at ") +
                                           BuildSettings::privacyPolicy + ".");

    auto* sound = addSection("Sound");
    parts_.sounds =
        addSwitchRow(*sound, Settings::clickSounds, "Click sound", "A short tick when a label is clicked.");
}

// Vim -------------------------------------------------------------------------------------------

namespace {

// A decorative mode chip: bold mono text on a capsule of glass tinted with the mode's colour.
class ModeChip final : public QWidget {
  public:
    ModeChip(std::string text, Color tint, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), tint_(tint) {
        setFont(Look::font(Font{10.5, FontWeight::Bold, FontDesign::Monospaced}));
        QFontMetricsF metrics(font());
        setFixedSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(Look::text(text_)) + 16)),
                     static_cast<int>(std::ceil(metrics.height() + 10)));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintGlass(painter, shape, shape.height() / 2, currentLook(), Look::color(tint_, 0.55));
        painter.setPen(Look::ink(Ink::primary));
        painter.drawText(rect(), Qt::AlignCenter, Look::text(text_));
    }

  private:
    std::string text_;
    Color tint_;
};

struct Segment {
    std::string_view title;
    std::string_view value;
};
constexpr Segment kEscapeModifiers[] = {
    {"⌘", "cmd"}, {"⌥", "opt"}, {"⌃", "ctrl"}, {"⇧", "shift"}, {"Off", "none"}};

struct LinkEntry {
    Pane pane;
    std::string_view title, subtitle;
};
constexpr LinkEntry kVimLinks[] = {
    {Pane::apps, "Engine per app", "Browsers and Electron apps may need the Keyboard engine."},
    {Pane::moves, "Moves", "Every motion, operator and text object Vim mode understands."},
};

QString indentTitle(long long width) {
    return QString("Indent width: %1").arg(width);
}

} // namespace

VimPane::VimPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent) : PaneBody(parent) {
    auto* overview = addSection();
    auto* top = new QWidget;
    auto* topLayout = boxLayout<QHBoxLayout>(top, {0, 6, 0, 6}, 14);
    auto* chips = new QWidget;
    auto* chipsLayout = boxLayout<QHBoxLayout>(chips, {0, 0, 0, 0}, 6);
    for (auto [text, tint] :
         {std::pair{"NORMAL", SystemColors::green}, std::pair{"VISUAL", SystemColors::purple},
          std::pair{"INSERT", SystemColors::blue}})
        chipsLayout->addWidget(new ModeChip(text, tint, chips));
    topLayout->addWidget(new GlassGroup(0, chips, top));
    auto* lines = new QWidget(top);
    auto* linesLayout = boxLayout<QVBoxLayout>(lines, {0, 0, 0, 0}, 2);
    linesLayout->addWidget(styledLabel("Vim in every text field", Look::font(TextStyle::headline), lines));
    linesLayout->addWidget(secondaryLabel("Motions, operators, counts, text objects and dot-repeat.", lines));
    topLayout->addWidget(lines);
    topLayout->addStretch();
    topLayout->addSpacing(8);
    parts_.vimEnabled = boundSwitch(Settings::vimEnabled, top);
    topLayout->addWidget(parts_.vimEnabled);
    overview->addRow(top);
    parts_.nonTextVim =
        addSwitchRow(*overview, Settings::nonTextVim, "Lists, menus and controls",
                     "Esc on a list, table, menu, pop-up, slider or tab bar enters Normal mode there: j k gg "
                     "G move, h l change or collapse, V selects rows, i or Return go back. Web pages keep "
                     "their own keys.");

    auto* layout = addSection("Keyboard layout");
    parts_.layout = new PopUpButton;
    parts_.layout->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QObject::connect(
        parts_.layout, &QComboBox::activated, parts_.layout, [picker = parts_.layout](int index) {
            prefs().set(Settings::normalInputSource, picker->itemData(index).toString().toStdString());
        });
    layout->addRow(
        labelledRow("Layout in Normal mode",
                    "Switches to this layout in Normal and Visual mode and back in Insert mode, so $ { } and "
                    "digits need no Shift or Option on national layouts.",
                    parts_.layout));

    auto* enter = addSection("Enter Normal mode with");
    parts_.enterWithEsc = addSwitchRow(*enter, Settings::enterWithEsc, "Escape key",
                                       "Esc in Insert mode switches to Normal mode.");
    parts_.shortcut = new ShortcutRecorder(Settings::enterShortcut, "ctrl+[");
    parts_.shortcutEnabled = boundSwitch(Settings::enterShortcutEnabled);
    enter->addRow(labelledRow("Shortcut", "Any key combination, for keyboards where Esc is out of reach.",
                              {parts_.shortcut, parts_.shortcutEnabled}, 10));

    auto* escape = addSection("Send Escape to the app");
    parts_.doubleEscape =
        addSwitchRow(*escape, Settings::doubleEscape, "Esc in Normal mode reaches the app",
                     "In single-line fields (search, address bars, dialogs) Esc in Normal mode goes to the "
                     "app, so it does what it does without Kestrova.");
    std::vector<QString> titles;
    for (auto& segment : kEscapeModifiers) titles.push_back(Look::text(segment.title));
    // Not exclusive: a stored value outside the five selects none.
    auto* segments = new SegmentedControl(titles, false);
    for (size_t index = 0; index < segments->segments().size(); ++index) {
        auto* button = segments->segments()[index];
        auto& segment = kEscapeModifiers[index];
        button->setFixedWidth(segment.value == "none" ? 44 : 34);
        QObject::connect(button, &QAbstractButton::clicked, button, [value = std::string(segment.value)] {
            prefs().set(Settings::escapeModifier, value);
        });
        parts_.escapeSegments.push_back(button);
    }
    escape->addRow(labelledRow("Modifier + Esc", "Always sends a real Escape, whatever the mode.", segments));
    auto* reset = new GlassButton("Reset", Prominent::No);
    // Diagnostics only: nothing reads the record to decide how Esc behaves.
    QObject::connect(reset, &QPushButton::clicked, reset, [] { prefs().remove(Settings::escLearned); });
    parts_.resetEscLearned = reset;
    escape->addRow(labelledRow("Recorded Esc outcomes",
                               "For diagnostics: whether Esc left the field, per app and field type.",
                               reset));
    footerLabel(escape->footer(),
                "When Esc is used for Vim you still need a way to close dialogs and popovers.");

    auto* editing = addSection("Editing");
    parts_.blockCursor =
        addSwitchRow(*editing, Settings::blockCursor, "Block cursor in Normal mode", std::nullopt);
    parts_.clipboard = addSwitchRow(*editing, Settings::unnamedClipboard, "Yank to system clipboard",
                                    "y, d and p use the macOS clipboard instead of a private register.");
    parts_.shiftWidth = new Stepper;
    parts_.shiftWidth->setRange(1, 8);
    parts_.shiftWidth->setSingleStep(1);
    parts_.shiftWidth->setValue(static_cast<int>(prefs()[Settings::shiftWidth]));
    QObject::connect(parts_.shiftWidth, &QSpinBox::valueChanged, parts_.shiftWidth,
                     [](int width) { prefs().set(Settings::shiftWidth, width); });
    auto* stepperRow = labelledRow("Indent width: ", "Spaces per level for >> and <<.", parts_.shiftWidth);
    parts_.shiftWidthTitle = stepperRow->findChild<QLabel*>();
    parts_.shiftWidthTitle->setText(indentTitle(prefs()[Settings::shiftWidth]));
    editing->addRow(stepperRow);
    parts_.useTabs = addSwitchRow(*editing, Settings::useTabs, "Indent with tabs", std::nullopt);

    auto* links = addSection();
    for (auto& link : kVimLinks) {
        auto* row = new PaneLink(link.pane, std::string(link.title), std::string(link.subtitle), navigation);
        parts_.links.push_back(row);
        links->addRow(row);
    }
    follow();
    followDefaults(this, [this] { follow(); });
}

void VimPane::fillLayouts() {
    auto* picker = parts_.layout;
    QSignalBlocker quiet(picker);
    picker->clear();
    picker->addItem("Keep the current layout", QString());
    for (auto& [source, name] : InputSourceSwitcher::enabledLayouts())
        picker->addItem(Look::text(name), Look::text(source));
    // A layout since disabled matches nothing: no entry is selected and the value stays stored.
    picker->setCurrentIndex(picker->findData(Look::text(prefs()[Settings::normalInputSource].value_or(""))));
}

void VimPane::follow() {
    // The whole row, so that its texts fade with the switch.
    parts_.nonTextVim->parentWidget()->setEnabled(prefs()[Settings::vimEnabled]);
    fillLayouts();
    auto modifier = prefs()[Settings::escapeModifier].value_or("");
    for (size_t index = 0; index < parts_.escapeSegments.size(); ++index)
        parts_.escapeSegments[index]->setChecked(kEscapeModifiers[index].value == modifier);
    auto width = prefs()[Settings::shiftWidth];
    parts_.shiftWidthTitle->setText(indentTitle(width));
    QSignalBlocker quiet(parts_.shiftWidth);
    parts_.shiftWidth->setValue(static_cast<int>(width));
}

// Apps ------------------------------------------------------------------------------------------

namespace {

struct Engine {
    std::string_view value, label;
    Color colour;
    std::string_view legend;
};
constexpr Engine kEngines[] = {
    {"auto", "Automatic", SystemColors::gray, "Picks the best engine for the app. Right for most apps."},
    {"ax", "Accessibility", SystemColors::green,
     "Edits the text directly. Most complete: text objects, registers, dot-repeat."},
    {"keyboard", "Keyboard", SystemColors::orange,
     "Sends native key presses. For apps that report text that is not really there, like many Electron "
     "apps."},
    {"off", "Off", SystemColors::secondaryLabel, "Vim mode is off in the app, for apps with their own Vim."},
};

std::map<std::string, std::string> readStrategies() {
    std::map<std::string, std::string> strategies;
    auto stored = prefs()[Settings::appStrategies];
    if (!stored) return strategies;
    for (auto& [key, value] : stored->items()) {
        if (!value.is_string()) return {};
        strategies[key] = value.get<std::string>();
    }
    return strategies;
}

std::set<std::string> readSet(Setting<Settings::Strings> setting) {
    auto stored = prefs()[setting];
    return stored ? std::set<std::string>(stored->begin(), stored->end()) : std::set<std::string>();
}

std::string lowered(std::string_view text) {
    return Look::text(text).toLower().toStdString();
}

std::string capitalised(std::string piece) {
    auto text = Look::text(piece);
    return text.isEmpty() ? piece : (text.left(1).toUpper() + text.mid(1)).toStdString();
}

// The icon the workspace hands out: the application's own picture, or the generic one.
class AppIconView final : public QWidget {
  public:
    AppIconView(const Platform::Icon& icon, QWidget* parent) : QWidget(parent), image_(iconImage(icon)) {
        setFixedSize(32, 32);
    }
    const QImage& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(rect()), image_);
    }

  private:
    QImage image_;
};

class Dot final : public QWidget {
  public:
    Dot(Color colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(8, 8); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::color(colour_));
        painter.drawEllipse(rect());
    }

  private:
    Color colour_;
};

// An application's row, with its reset menu on a secondary click.
class AppRow final : public QWidget {
  public:
    AppRow(std::string bundle, QMenu* menu) : bundle_(std::move(bundle)), menu_(menu) {
        setObjectName(Look::text(bundle_));
    }
    const std::string& bundle() const { return bundle_; }
    QMenu* menu() const { return menu_; }

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override { menu_->popup(event->globalPos()); }

  private:
    std::string bundle_;
    QMenu* menu_;
};

} // namespace

AppsPane::AppsPane(QWidget* parent) : PaneBody(parent) {
    strategies_ = readStrategies();
    ignoredVim_ = readSet(Settings::ignoredBundles);
    ignoredClick_ = readSet(Settings::clickIgnored);
    build();
    reload();
}

void AppsPane::showEvent(QShowEvent* event) {
    PaneBody::showEvent(event);
    reload();
}

std::string AppsPane::name(const std::string& bundle) {
    if (auto path = Platform::workspace().urlForApplication(bundle)) {
        auto slash = path->find_last_of('/', path->size() > 1 ? path->size() - 2 : 0);
        auto shown = Look::text(slash == std::string::npos ? *path : path->substr(slash + 1));
        if (shown.endsWith('/')) shown.chop(1);
        return shown.remove(".app").toStdString();
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= bundle.size()) {
        auto dot = bundle.find('.', start);
        auto piece = bundle.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (pieces.empty()) return bundle;
    auto& last = pieces.back();
    bool digits = std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (pieces.size() > 1 && digits) return capitalised(pieces[pieces.size() - 2]) + " " + last;
    return capitalised(last);
}

Platform::Icon AppsPane::icon(const std::string& bundle) {
    auto& workspace = Platform::workspace();
    if (auto path = workspace.urlForApplication(bundle)) return workspace.iconForFile(*path);
    return workspace.iconForContentType(Platform::kApplicationContentType);
}

void AppsPane::reload() {
    strategies_ = readStrategies();
    ignoredVim_ = readSet(Settings::ignoredBundles);
    ignoredClick_ = readSet(Settings::clickIgnored);
    std::set<std::string> listed = ignoredVim_;
    listed.insert(ignoredClick_.begin(), ignoredClick_.end());
    for (auto& [bundle, value] : strategies_)
        listed.insert(bundle);
    apps_.clear();
    for (auto& bundle : listed)
        apps_.push_back({bundle, name(bundle)});
    std::stable_sort(apps_.begin(), apps_.end(),
                     [](const AppInfo& a, const AppInfo& b) { return lowered(a.name) < lowered(b.name); });
    buildList();
    buildAddMenu();
}

std::vector<AppInfo> AppsPane::filtered() const {
    auto query = lowered(search_ ? search_->text().toStdString() : "");
    if (query.empty()) return apps_;
    std::vector<AppInfo> matches;
    for (auto& app : apps_)
        if (lowered(app.name).find(query) != std::string::npos ||
            lowered(app.id).find(query) != std::string::npos)
            matches.push_back(app);
    return matches;
}

std::vector<AppInfo> AppsPane::runningCandidates() const {
    std::set<std::string> listed;
    for (auto& app : apps_)
        listed.insert(app.id);
    std::vector<AppInfo> candidates;
    for (auto& running : Platform::workspace().runningApplications()) {
        if (running.activationPolicy != Platform::ActivationPolicy::Regular || !running.bundleIdentifier)
            continue;
        if (listed.contains(*running.bundleIdentifier)) continue;
        candidates.push_back(
            {*running.bundleIdentifier, running.localizedName.value_or(*running.bundleIdentifier)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const AppInfo& a, const AppInfo& b) { return a.name < b.name; });
    return candidates;
}

std::string AppsPane::shownStrategy(const std::string& bundle) const {
    if (auto found = strategies_.find(bundle); found != strategies_.end()) return found->second;
    return ignoredVim_.contains(bundle) ? "off" : "auto";
}

void AppsPane::setStrategy(const std::string& bundle, const std::string& value) {
    strategies_[bundle] = value;
    prefs().set(Settings::appStrategies, nlohmann::json(strategies_));
    if (value == "off")
        ignoredVim_.insert(bundle);
    else
        ignoredVim_.erase(bundle);
    prefs().set(Settings::ignoredBundles, Settings::Strings(ignoredVim_.begin(), ignoredVim_.end()));
}

void AppsPane::setClickIgnored(const std::string& bundle, bool ignored) {
    if (ignored)
        ignoredClick_.insert(bundle);
    else
        ignoredClick_.erase(bundle);
    prefs().set(Settings::clickIgnored, Settings::Strings(ignoredClick_.begin(), ignoredClick_.end()));
}

void AppsPane::remove(const std::string& bundle) {
    strategies_.erase(bundle);
    ignoredVim_.erase(bundle);
    ignoredClick_.erase(bundle);
    prefs().set(Settings::appStrategies, nlohmann::json(strategies_));
    prefs().set(Settings::ignoredBundles, Settings::Strings(ignoredVim_.begin(), ignoredVim_.end()));
    prefs().set(Settings::clickIgnored, Settings::Strings(ignoredClick_.begin(), ignoredClick_.end()));
    reload();
}

void AppsPane::add(const AppInfo& app) {
    auto found = strategies_.find(app.id);
    strategies_[app.id] = found == strategies_.end() ? "auto" : found->second;
    prefs().set(Settings::appStrategies, nlohmann::json(strategies_));
    reload();
}

// The chosen bundle is data: its identifier is read from its Info.plist, nothing of it runs.
void AppsPane::chooseApp() {
    auto chosen = Platform::openPanel().runModal({{Platform::kApplicationContentType}, "/Applications"});
    if (!chosen) return;
    auto bundle = Platform::Bundle::read(*chosen);
    if (!bundle || !bundle->bundleIdentifier || bundle->bundleIdentifier->empty()) return;
    add({*bundle->bundleIdentifier, name(*bundle->bundleIdentifier)});
}

void AppsPane::build() {
    auto* section = addSection();
    auto* header = new QWidget;
    auto* headerLayout = boxLayout<QHBoxLayout>(header, {0, 0, 0, 4}, 10);
    search_ = new TextField(TextField::Kind::search, header);
    search_->setPlaceholderText("Filter apps");
    search_->setAccessibleName("Filter apps");
    search_->setMaximumWidth(260);
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] { buildList(); });
    headerLayout->addWidget(search_, 1);
    headerLayout->addStretch();
    addButton_ = new GlassButton("+  Add App", Prominent::No, header);
    addMenu_ = new QMenu(addButton_);
    addButton_->setMenu(addMenu_);
    QObject::connect(addMenu_, &QMenu::aboutToShow, this, [this] { buildAddMenu(); });
    headerLayout->addWidget(addButton_);
    section->addRow(header);
    list_ = new QWidget;
    boxLayout<QVBoxLayout>(list_, {0, 0, 0, 0}, 6);
    section->addRow(list_);

    auto* legend = addSection("Vim engines");
    for (auto& engine : kEngines) {
        auto* row = new QWidget;
        auto* rowLayout = boxLayout<QVBoxLayout>(row, {0, 3, 0, 3}, 2);
        auto* titleRow = new QWidget(row);
        auto* titleLayout = boxLayout<QHBoxLayout>(titleRow, {0, 0, 0, 0}, 8);
        titleLayout->addWidget(new Dot(engine.colour, titleRow));
        titleLayout->addWidget(styledLabel(engine.label, Look::font(TextStyle::body), titleRow));
        titleLayout->addStretch();
        rowLayout->addWidget(titleRow);
        auto* text = secondaryLabel(engine.legend, row);
        text->setFont(Look::font(TextStyle::footnote));
        text->setWordWrap(true);
        rowLayout->addWidget(text);
        legend->addRow(row);
    }
}

void AppsPane::buildAddMenu() {
    addMenu_->clear();
    auto candidates = runningCandidates();
    for (auto& candidate : candidates)
        addMenu_->addAction(Look::text(candidate.name), this, [this, candidate] { add(candidate); });
    if (!candidates.empty()) addMenu_->addSeparator();
    addMenu_->addAction("Choose App…", this, [this] { chooseApp(); });
}

void AppsPane::buildList() {
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    emptyTitle_ = emptyDescription_ = nullptr;
    auto shown = filtered();
    if (shown.empty()) {
        auto* empty = new QWidget(list_);
        auto* emptyLayout = boxLayout<QVBoxLayout>(empty, {0, 24, 0, 24}, 6);
        auto* symbol = symbolLabel("square.grid.2x2", 32, empty);
        QPalette dim = symbol->palette();
        dim.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
        symbol->setPalette(dim);
        emptyLayout->addWidget(symbol, 0, Qt::AlignHCenter);
        bool unfiltered = search_->text().isEmpty();
        emptyTitle_ = styledLabel(unfiltered ? "No apps customized" : "No matching apps",
                                  Look::font(TextStyle::title3, FontWeight::Semibold), empty);
        emptyLayout->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
        emptyDescription_ =
            secondaryLabel(unfiltered ? "Every app uses the defaults. Add one to change its engine or "
                                        "turn a mode off."
                                      : "Try another name or bundle identifier.",
                           empty);
        emptyLayout->addWidget(emptyDescription_, 0, Qt::AlignHCenter);
        layout->addWidget(empty);
        return;
    }
    auto* columns = new QWidget(list_);
    auto* columnsLayout = boxLayout<QHBoxLayout>(columns, {0, 0, 0, 0}, 14);
    auto caption = Look::font(TextStyle::caption, FontWeight::Medium);
    auto* app = secondaryLabel("App", columns);
    app->setFont(caption);
    columnsLayout->addWidget(app);
    columnsLayout->addStretch();
    auto* engine = secondaryLabel("Vim engine", columns);
    engine->setFont(caption);
    engine->setFixedWidth(140);
    columnsLayout->addWidget(engine);
    auto* click = secondaryLabel("Click", columns);
    click->setFont(caption);
    click->setFixedWidth(56);
    click->setAlignment(Qt::AlignCenter);
    columnsLayout->addWidget(click);
    layout->addWidget(columns);

    for (auto& entry : shown) {
        auto* menu = new QMenu;
        auto* reset = menu->addAction("Reset to Defaults");
        auto* row = new AppRow(entry.id, menu);
        menu->setParent(row, menu->windowFlags());
        QObject::connect(reset, &QAction::triggered, this, [this, id = entry.id] { remove(id); });
        auto* rowLayout = boxLayout<QHBoxLayout>(row, {0, 2, 0, 2}, 14);
        auto* label = new QWidget(row);
        auto* labelLayout = boxLayout<QHBoxLayout>(label, {0, 0, 0, 0}, 12);
        labelLayout->addWidget(new AppIconView(icon(entry.id), label));
        auto* names = new QWidget(label);
        auto* namesLayout = boxLayout<QVBoxLayout>(names, {0, 0, 0, 0}, 2);
        namesLayout->addWidget(styledLabel(entry.name, Look::font(TextStyle::body), names));
        auto* id = secondaryLabel(entry.id, names);
        id->setFont(Look::font(TextStyle::caption, std::nullopt, FontDesign::Monospaced));
        namesLayout->addWidget(id);
        labelLayout->addWidget(names);
        rowLayout->addWidget(label, 1);

        auto* picker = new PopUpButton(row);
        picker->setObjectName("engine");
        picker->setFixedWidth(140);
        for (auto& choice : kEngines) {
            if (choice.value == "off") picker->insertSeparator(picker->count());
            picker->addItem(Look::text(choice.label), Look::text(choice.value));
        }
        picker->setCurrentIndex(picker->findData(Look::text(shownStrategy(entry.id))));
        QObject::connect(picker, &QComboBox::activated, this, [this, picker, id = entry.id](int index) {
            setStrategy(id, picker->itemData(index).toString().toStdString());
        });
        rowLayout->addWidget(picker);
        auto* clickLabels = new Switch(row);
        clickLabels->setObjectName("click");
        clickLabels->setAccessibleName(Look::text("Click labels in " + entry.name));
        clickLabels->setChecked(!ignoredClick_.contains(entry.id));
        QObject::connect(clickLabels, &QAbstractButton::toggled, this,
                         [this, id = entry.id](bool on) { setClickIgnored(id, !on); });
        auto* clickCell = new QWidget(row);
        clickCell->setFixedWidth(56);
        boxLayout<QHBoxLayout>(clickCell, {0, 0, 0, 0}, 0)->addWidget(clickLabels, 0, Qt::AlignCenter);
        clickLabels->setParent(clickCell);
        rowLayout->addWidget(clickCell);
        layout->addWidget(row);
    }
}

namespace {
AppRow* findRow(const QWidget* list, const std::string& bundle) {
    // By the C++ type: `AppRow` has no meta-object of its own, so Qt's cast would take every
    // widget for one.
    for (auto* child : list->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<AppRow*>(child); row && row->bundle() == bundle && !row->isHidden())
            return row;
    return nullptr;
}
} // namespace

QComboBox* AppsPane::enginePicker(const std::string& bundle) const {
    auto* row = findRow(list_, bundle);
    return row ? row->findChild<QComboBox*>("engine") : nullptr;
}

Switch* AppsPane::clickSwitch(const std::string& bundle) const {
    auto* row = findRow(list_, bundle);
    return row ? dynamic_cast<Switch*>(row->findChild<QAbstractButton*>("click")) : nullptr;
}

std::optional<QImage> AppsPane::shownIcon(const std::string& bundle) const {
    auto* row = findRow(list_, bundle);
    if (!row) return std::nullopt;
    for (auto* child : row->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<AppIconView*>(child)) return view->image();
    return std::nullopt;
}

QMenu* AppsPane::rowMenu(const std::string& bundle) const {
    auto* row = findRow(list_, bundle);
    return row ? row->menu() : nullptr;
}

std::optional<std::pair<QString, QString>> AppsPane::emptyState() const {
    if (!emptyTitle_) return std::nullopt;
    return std::pair{emptyTitle_->text(), emptyDescription_->text()};
}

// Moves -----------------------------------------------------------------------------------------

const std::vector<MovesPane::Group>& MovesPane::groups() {
    static const std::vector<Group> table = {
        {"Motions",
         {{"h j k l", "left, down, up, right"},
          {"w W b B e E ge gE", "words (W: WORDs)"},
          {"0 ^ $ g_", "line start, first non-blank, end, last non-blank"},
          {"gg G {n}G", "first, last or n-th line"},
          {"f F t T ; ,", "find a character in the line"},
          {"{ }", "paragraphs"},
          {"( )", "sentences"},
          {"%", "matching bracket"},
          {"[( [{ ]) ]}", "unmatched bracket"},
          {"H M L", "top, middle, bottom of the screen"},
          {"+ - _ ⏎", "lines, first non-blank"},
          {"/ ? n N * #", "search"},
          {"g0 g^ g$ gj gk", "screen-line variants"},
          {"← → ↑ ↓ ⌃H ⌃J ⌃N ⌃P ⌥← ⌥→", "arrow keys behave as h, l, k, j, b, w"}}},
        {"Operators",
         {{"d c y", "delete, change, yank (with any motion or text object)"},
          {"dd cc yy", "whole lines"},
          {"D C Y", "to the end of line / line"},
          {"x X s S", "delete or substitute characters and lines"},
          {"> <", "indent, outdent"},
          {"g~ gu gU", "toggle, lower, upper case"},
          {"J gJ", "join lines"},
          {"r{c} ~", "replace, toggle case"},
          {"p P", "paste after, before"},
          {"u ⌃R .", "undo, redo, repeat"}}},
        {"Text objects",
         {{"iw aw iW aW", "word, WORD"},
          {"is as", "sentence"},
          {"ip ap", "paragraph"},
          {"i\" a\" i' a' i` a`", "quotes"},
          {"i( a( ib ab", "parentheses"},
          {"i[ a[", "brackets"},
          {"i{ a{ iB aB", "braces"},
          {"i< a<", "angle brackets"}}},
        {"Insert",
         {{"i a I A", "insert, append, at line start, at line end"},
          {"o O", "open a line below, above"},
          {"gi gI", "insert at last position, column 0"}}},
        {"Visual & command line",
         {{"v V", "characterwise, linewise selection"},
          {"o O", "other end of the selection"},
          {"gv", "reselect"},
          {"d y c s x X D Y C S R", "operate on the selection"},
          {"U u ~", "case"},
          {":N  :s  :d  :y  :j  :m  :t  :g  :v  :normal  :> :<", "ranges (%, ., $, 'a,'b) and commands"}}},
    };
    return table;
}

std::vector<MovesPane::Group> MovesPane::matching(const std::string& search) {
    auto query = lowered(search);
    std::vector<Group> result;
    for (auto& group : groups()) {
        Group kept{group.id, {}};
        for (auto& item : group.items)
            if (query.empty() || lowered(item.keys).find(query) != std::string::npos ||
                lowered(item.description).find(query) != std::string::npos)
                kept.items.push_back(item);
        if (!kept.items.empty()) result.push_back(std::move(kept));
    }
    return result;
}

MovesPane::MovesPane(QWidget* parent) : PaneBody(parent) {
    auto* section = addSection();
    search_ = new TextField(TextField::Kind::search);
    search_->setPlaceholderText("Search moves, like dw or paragraph");
    search_->setAccessibleName("Search moves");
    QObject::connect(search_, &QLineEdit::textChanged, this, [this] { showMatches(); });
    section->addRow(search_);
    footerLabel(section->footer(), "Counts (3w, d2f.) and registers (\"ayy) work with all of these.");
    showMatches();
}

void MovesPane::showMatches() {
    for (auto* old : sections_) {
        old->hide();
        old->deleteLater();
    }
    sections_.clear();
    shown_ = matching(search_->text().toStdString());
    auto keysFont = Look::font(TextStyle::callout, FontWeight::Medium, FontDesign::Monospaced);
    for (auto& group : shown_) {
        auto* section = addSection(group.id);
        for (auto& item : group.items) {
            auto* keys = styledLabel(item.keys, keysFont);
            keys->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // The table's own text, with ⌃ ⌥ ⏎ in the system face: the fixed face draws them as "^" or tiny.
            keys->setTextFormat(Qt::RichText);
            keys->setText(Look::fixedWithKeySymbols(item.keys, keysFont));
            section->addRow(labelledRow(item.description, std::nullopt, keys));
        }
        sections_.push_back(section);
    }
    // Rows added to a body on screen are measured once they are shown, or they come out short.
    showRebuilt();
}

} // namespace Kestrova::UI
