/*
 * Provides the Hyper step's panel, its shortcut fields and the copy columns of the Hyper,
 * permissions and ready steps. Controls write straight to the shared OnboardingModel, and the
 * panel's observer brings changes back: small ones are shown in place, while a change of Hyper or
 * of Hyper as Esc rebuilds the rows. A recording field takes every key-down through its monitor
 * and lets recordKey() turn it into a shortcut string. It holds the model's recording flag up
 * meanwhile, so each way out of recording must pass through end().
 */
#include "Kestrova/UI/Onboarding/HyperStep.hpp"

#include "Kestrova/Keys/HyperSource.hpp"
#include "Kestrova/Keys/Shortcut.hpp"
#include "Kestrova/Keys/ShortcutFormat.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/KeyRecorder.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Kestrova/UI/Onboarding/PermissionsStep.hpp"
#include "Kestrova/UI/Onboarding/ReadyStep.hpp"
#include "Kestrova/UI/Onboarding/StepPanelParts.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Kestrova::UI::HyperStep {

namespace {

struct EscName {
    std::string_view key, shown;
};
// Keys whose shown name is not simply their upper-case form.
constexpr EscName kEscNames[] = {{"space", "Space"}, {"return", "↩"}, {"tab", "⇥"}, {"delete", "⌫"}};

struct Modifier {
    std::uint64_t flag;
    const char* name;
};
// The order here is the order in a recorded shortcut: Command and Shift held together give
// "cmd+shift+", whichever was pressed first.
constexpr Modifier kModifiers[] = {{Platform::EventFlags::control, "ctrl"},
                                   {Platform::EventFlags::option, "opt"},
                                   {Platform::EventFlags::command, "cmd"},
                                   {Platform::EventFlags::shift, "shift"}};

} // namespace

// Looks in the table first and otherwise upper-cases the key's name: "space" gives "Space", "f5"
// gives "F5".
std::string escKeyName(std::string_view key) {
    for (auto& entry : kEscNames)
        if (entry.key == key) return std::string(entry.shown);
    std::string shown(key);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold.
    for (auto& character : shown)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return shown;
}

// Escape stops the recording whatever modifiers are held, and a key code without a name gives the
// default result. With Hyper on, K alone records "ctrl+opt+cmd+k"; with Hyper off, K with Command
// and Shift records "cmd+shift+k".
Recorded recordKey(std::uint16_t keyCode, std::uint64_t flags, bool hyperOn, bool includeShift) {
    if (keyCode == Platform::KeyCode::escape) return {Recorded::Kind::stop, {}};
    auto& names = Shortcut::keyNames();
    auto name = names.find(keyCode);
    if (name == names.end()) return {};
    std::string value;
    // With Hyper on, held Control, Option and Command are not looked at, since all three are
    // written anyway; Shift is the only flag that matters.
    if (hyperOn) {
        value = "ctrl+opt+cmd+";
        // Include Shift already adds it; Shift held adds it only where Hyper leaves it out.
        if (includeShift || (flags & Platform::EventFlags::shift)) value += "shift+";
    } else {
        for (auto& modifier : kModifiers)
            if (flags & modifier.flag) value += std::string(modifier.name) + "+";
        // An empty value means no modifier was held, and a bare key is not taken as a shortcut.
        if (value.empty()) return {};
    }
    return {Recorded::Kind::value, value + name->second};
}

} // namespace Kestrova::UI::HyperStep

namespace Kestrova::UI {

namespace {

// The capsule behind a field's label: the accent while recording, faint white otherwise.
class FieldButton final : public QPushButton {
  public:
    explicit FieldButton(QWidget* parent) : QPushButton(parent) {
        setFlat(true);
        setMinimumHeight(32);
        setCursor(Qt::PointingHandCursor);
    }
    void setRecording(bool recording) {
        // Decides both the ground colour and whether paintEvent() draws the prompt.
        recording_ = recording;
        update();
    }
    static constexpr const char* kPrompt = "Press a key…";
    static QFont promptFont() { return Look::font(Font{13, FontWeight::Regular}); }

  protected:
    // The prompt is drawn here, in white at 60 % whatever the button's palette says.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape(rect());
        // A corner radius of half the height rounds the ends fully: 16 at the minimum height of
        // 32.
        painter.fillPath(Look::continuousRect(shape, shape.height() / 2),
                         recording_ ? Look::ink(Ink::accent, 0.3) : QColor::fromRgbF(1, 1, 1, 0.08f));
        if (!recording_) return;
        painter.setFont(promptFont());
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.6f));
        painter.drawText(shape, Qt::AlignCenter, Look::text(kPrompt));
    }

  private:
    bool recording_ = false;
};

// The text of a key-down's shortcut field and the rows: white, at the step's sizes.
QLabel* rowTitle(std::string_view text, QWidget* parent) {
    return StepParts::text(text, 14, FontWeight::Regular, 1, parent);
}
QLabel* rowNote(std::string_view text, QWidget* parent) {
    return StepParts::text(text, 12, FontWeight::Regular, 0.5, parent);
}

// A row: the label stack on the left, the controls on the right, at least 56 pt high.
QWidget* row(QWidget* parent, std::initializer_list<QLabel*> labels,
             std::initializer_list<QWidget*> controls) {
    // Callers pass labels and controls without a parent; the line adopts them below and so owns
    // them.
    auto* line = new QWidget(parent);
    line->setMinimumHeight(56);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(18, 8, 18, 8);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(3);
    stack->addStretch(1); // the labels stand together in the row's middle
    for (auto* label : labels) {
        label->setParent(line);
        stack->addWidget(label);
    }
    stack->addStretch(1);
    layout->addLayout(stack);
    layout->addStretch(1);
    for (auto* control : controls) {
        control->setParent(line);
        layout->addWidget(control, 0, Qt::AlignVCenter);
    }
    return line;
}

// The state is set before the caller connects to toggled, so showing the model's value does not
// write it back.
Switch* toggle(bool on) {
    auto* control = new Switch;
    control->setCheckable(true);
    control->setChecked(on);
    return control;
}

} // namespace

OBShortcutField::OBShortcutField(std::shared_ptr<OnboardingModel> model, Value value, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), value_(value) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // button_ holds a FieldButton from here on; refresh() relies on that when it casts.
    auto* button = new FieldButton(this);
    button_ = button;
    auto* inner = new QHBoxLayout(button_);
    inner->setContentsMargins(10, 0, 10, 0);
    // Holds the prompt's place; the button draws it.
    prompt_ = new QLabel(button_);
    // The label stays empty and is fixed to the prompt's measured width, rounded up, so the layout
    // reserves what the button will paint.
    prompt_->setFixedSize(
        static_cast<int>(std::ceil(
            QFontMetricsF(FieldButton::promptFont()).horizontalAdvance(Look::text(FieldButton::kPrompt)))),
        18);
    // The prompt and the caps lie over the button; both let the mouse through so that a click
    // anywhere on them presses it.
    prompt_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(prompt_);
    caps_ = new ShortcutCaps(((*model_).*value_)(), model_->includeShift(), button_);
    caps_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(caps_);
    layout->addWidget(button_);
    // A second click on a recording field cancels it and leaves the value as it was.
    QObject::connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
    refresh();
}

// Destroyed while recording (Back pressed): the model must not stay recording, or the demos get no
// keys. Nothing is redrawn then.
OBShortcutField::~OBShortcutField() {
    end();
}

// Raises the field's own flag and the model's, then takes the key-downs; end() undoes all three.
void OBShortcutField::start() {
    recording_ = true;
    model_->recording = true;
    monitor_.install([this](const Platform::Event& keyDown) { return take(keyDown); });
    refresh();
}

void OBShortcutField::stop() {
    end();
    refresh();
}

void OBShortcutField::end() {
    // Remembered before it is cleared: both fields share the model's flag, and one that was not
    // recording must not lower it for the other. This also makes a repeated call harmless to the
    // flag.
    bool was = recording_;
    recording_ = false;
    monitor_.remove();
    if (was) model_->recording = false;
}

void OBShortcutField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A field out of sight would otherwise go on swallowing every key-down.
    if (recording_) stop();
}

// Handles one key-down while recording. Escape ends without a change, and a key that cannot be
// used leaves the field waiting for the next one.
std::optional<Platform::Event> OBShortcutField::take(const Platform::Event& keyDown) {
    auto recorded =
        HyperStep::recordKey(keyDown.keyCode(), keyDown.flags(), model_->hyperOn(), model_->includeShift());
    switch (recorded.kind) {
    case HyperStep::Recorded::Kind::stop:
        stop();
        break;
    case HyperStep::Recorded::Kind::ignored:
        break;
    case HyperStep::Recorded::Kind::value:
        (*model_).*value_ = recorded.value;
        // Follows the write to the model: stop() lowers recording_ first, so its refresh() builds
        // the caps from the new value.
        stop();
        break;
    }
    return std::nullopt; // every key-down is the field's while it records
}

// Shows either the prompt or the caps. While recording, the caps are hidden and left as they are;
// they are compared with the model again once recording ends.
void OBShortcutField::refresh() {
    if (!button_) return;
    static_cast<FieldButton*>(button_)->setRecording(recording_);
    prompt_->setVisible(recording_);
    caps_->setVisible(!recording_);
    // New caps are made only when the labels differ, so a refresh without a change keeps the
    // present widget.
    if (!recording_ &&
        (caps_->labels() != ShortcutFormat::caps(((*model_).*value_)(), model_->includeShift()))) {
        // New caps in a new row, laid out and shown as the button's own.
        auto* caps = new ShortcutCaps(((*model_).*value_)(), model_->includeShift(), button_);
        caps->setAttribute(Qt::WA_TransparentForMouseEvents);
        // replaceWidget() returns the old layout item, which is then the caller's to free. That
        // item is not the widget itself, which is hidden and deleted separately below.
        delete button_->layout()->replaceWidget(caps_, caps);
        caps_->hide();
        caps_->deleteLater();
        caps_ = caps;
        caps_->show();
    }
    // As wide as what it shows now: the caps of a new value, or the prompt.
    button_->layout()->invalidate();
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the inner width has to be set by hand.
    button_->setMinimumWidth(button_->layout()->sizeHint().width());
    updateGeometry();
}

std::string OBShortcutField::shownText() const {
    if (recording_) return "Press a key…";
    std::string shown;
    // Labels are joined by single spaces, with none before the first.
    for (auto& label : caps_->labels())
        shown += (shown.empty() ? "" : " ") + label;
    return shown;
}

HyperPanel::HyperPanel(std::shared_ptr<OnboardingModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), builtHyperOn_(model_->hyperOn()),
      builtHyperEsc_(model_->hyperEsc()), reveal_(kHyperEase, model_->hyperOn() ? 1 : 0),
      ticker_([this] { frame(); }, [this] { return animating(); }, [this] { return isVisible(); }) {
    setFixedWidth(kWidth);
    // As tall as its rows, centred in the step rather than stretched over it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The rows must exist before the observer does, since modelChanged() works on them.
    build();
    token_ = model_->observe([this] { modelChanged(); });
}

// Rows come and go with Hyper and Hyper as Esc; everything else is shown in place.
void HyperPanel::modelChanged() {
    // Done before build(), which reads reveal() to decide whether the Hyper rows are needed.
    // Switched off in view, the share still starts at 1 and the rows are rebuilt to shrink;
    // switched off while hidden, it is 0 at once and they are left out.
    if (model_->hyperOn() != builtHyperOn_) {
        double target = model_->hyperOn() ? 1 : 0;
        if (isVisible())
            reveal_.retarget(target, Platform::Clock::now());
        else
            reveal_ = EaseInOut(kHyperEase, target); // nobody sees it move
    }
    // The Hyper as Esc switch counts here because its key recorder exists only while it is on. New
    // rows read the model as they are made, so the updates further down are not needed after a
    // rebuild.
    if (model_->hyperOn() != builtHyperOn_ || model_->hyperEsc() != builtHyperEsc_) {
        build();
        ticker_.kick();
        return;
    }
    if (parts_.escTitle) parts_.escTitle->setText(Look::text(escTitle()));
    if (parts_.escKey) parts_.escKey->refresh();
    if (parts_.source) {
        int index = parts_.source->findData(QString::fromStdString(model_->hyperSource()));
        // Setting the index makes the list write to the model, so it is set only when it differs.
        // A source the list does not hold gives -1 and leaves the choice alone.
        if (index >= 0 && index != parts_.source->currentIndex()) parts_.source->setCurrentIndex(index);
    }
    for (auto* field : {parts_.click, parts_.scroll})
        if (field) field->refresh();
}

double HyperPanel::reveal() const {
    // Clamped so that the height share and the opacity both stay between 0 and 1.
    return std::clamp(reveal_.value(Platform::Clock::now()), 0.0, 1.0);
}

bool HyperPanel::animating() const {
    return !reveal_.settled(Platform::Clock::now());
}

int HyperPanel::hyperRowsHeight() const {
    return hyperRows_ ? hyperRows_->height() : 0;
}

// The reveal box is only as tall as the part shown; the group inside it has the full height. Gives
// 0 when there are no Hyper rows.
int HyperPanel::hyperRowsFullHeight() const {
    if (!hyperRows_) return 0;
    auto* group = hyperRows_->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return group ? group->height() : 0;
}

HyperPanel::~HyperPanel() {
    // The fields are child widgets, destroyed after this body, and may still lower the model's
    // recording flag. With the observer gone, that cannot call back into a panel half destroyed.
    model_->removeObserver(token_);
}

std::string HyperPanel::escTitle() const {
    return "Hyper + " + HyperStep::escKeyName(model_->hyperEscKey()) + " acts as Esc";
}

// Replaces all the rows with new ones made from the model's present state. Pointers to the old
// widgets are cleared on the way, so nothing reaches them while they wait to be deleted.
void HyperPanel::build() {
    // Noted first, so that a notification arriving during the rebuild finds nothing changed and
    // does not start another.
    builtHyperOn_ = model_->hyperOn();
    builtHyperEsc_ = model_->hyperEsc();
    hyperRows_ = nullptr;
    fade_ = nullptr;
    if (rows_) {
        // A field recording keeps the model's flag up until it is told to stop.
        for (auto* field : {parts_.click, parts_.scroll})
            if (field) field->stop();
        // Hidden at once so the old rows take no room beside the new ones. Deletion waits for the
        // event loop, because the change may come from a switch in these very rows that is still
        // sending its signal.
        rows_->hide();
        rows_->deleteLater();
    }
    // Cleared only after the loop above has used it to stop the old fields.
    parts_ = {};
    rows_ = new QWidget(this);
    layout()->addWidget(rows_);
    auto* stack = new QVBoxLayout(rows_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The handlers below capture this shared pointer rather than the panel, so they keep the model
    // alive themselves.
    auto model = model_;

    auto* hyper = toggle(model->hyperOn());
    QObject::connect(hyper, &QAbstractButton::toggled, rows_, [model](bool on) {
        model->hyperOn = on;
        model->applyPresets();
    });
    parts_.hyper = hyper;
    stack->addWidget(row(rows_,
                         {StepParts::text("Use a Hyper key", 15, FontWeight::Semibold, 1, nullptr),
                          rowNote("Recommended", nullptr)},
                         {hyper}));

    // Rows on their way out stay, showing the model as it is, until they are gone.
    if (model->hyperOn() || reveal() > 0) {
        // Made without a parent; the RevealBox further down takes it in.
        auto* group = new QWidget;
        auto* groupStack = new QVBoxLayout(group);
        groupStack->setContentsMargins(0, 0, 0, 0);
        groupStack->setSpacing(0);
        auto* source = new PopUpButton;
        for (auto kind : kAllHyperSources) {
            // "None" is not offered as a key: turning Hyper off is the switch's part.
            if (kind == HyperSource::none) continue;
            // Each entry carries its source's id as data, and the model stores that id, so the
            // order of the list has no meaning.
            source->addItem(Look::text(title(kind)), QString::fromStdString(std::string(id(kind))));
        }
        // A stored source missing from the list gives -1, which becomes 0 and shows the first
        // entry. The handler is connected afterwards, so merely showing it does not write it to
        // the model.
        source->setCurrentIndex(std::max(0, source->findData(QString::fromStdString(model->hyperSource()))));
        QObject::connect(source, &QComboBox::currentIndexChanged, group, [model, source](int index) {
            if (index >= 0) model->hyperSource = source->itemData(index).toString().toStdString();
        });
        parts_.source = source;
        groupStack->addWidget(StepParts::divider(group));
        groupStack->addWidget(row(group, {rowTitle("Hyper key", nullptr)}, {source}));

        auto* shift = toggle(model->includeShift());
        QObject::connect(shift, &QAbstractButton::toggled, group, [model](bool on) {
            model->includeShift = on;
            model->applyPresets();
        });
        parts_.includeShift = shift;
        groupStack->addWidget(StepParts::divider(group));
        groupStack->addWidget(row(group,
                                  {rowTitle("Include Shift (⇧)", nullptr),
                                   rowNote("Off keeps ✦ and ✦⇧ as two different shortcuts.", nullptr)},
                                  {shift}));

        auto* esc = toggle(model->hyperEsc());
        QObject::connect(esc, &QAbstractButton::toggled, group, [model](bool on) { model->hyperEsc = on; });
        parts_.hyperEsc = esc;
        // Kept in parts_ so modelChanged() can rewrite the title when another key is chosen.
        parts_.escTitle = rowTitle(escTitle(), nullptr);
        std::vector<QWidget*> controls;
        if (model->hyperEsc()) {
            // Reads and writes the model through the two functions, holding no copy of the key
            // here.
            parts_.escKey = new KeyRecorder(
                "hyperEscKey", TextBinding{[model] { return model->hyperEscKey(); },
                                           [model](std::string key) { model->hyperEscKey = key; }});
        }
        groupStack->addWidget(StepParts::divider(group));
        auto* escRow =
            parts_.escKey
                ? row(group,
                      {parts_.escTitle, rowNote("Leave Insert mode without reaching for Esc.", nullptr)},
                      {parts_.escKey, esc})
                : row(group,
                      {parts_.escTitle, rowNote("Leave Insert mode without reaching for Esc.", nullptr)},
                      {esc});
        groupStack->addWidget(escRow);
        hyperRows_ = new RevealBox(group, rows_);
        stack->addWidget(hyperRows_);
    }

    // The member pointer tells the field which shortcut it edits, so one class serves both Click
    // and Scroll mode.
    parts_.click = new OBShortcutField(model, &OnboardingModel::clickShortcut);
    stack->addWidget(StepParts::divider(rows_));
    stack->addWidget(row(rows_, {rowTitle("Click mode", nullptr)}, {parts_.click}));
    parts_.scroll = new OBShortcutField(model, &OnboardingModel::scrollShortcut);
    stack->addWidget(StepParts::divider(rows_));
    stack->addWidget(row(rows_, {rowTitle("Scroll mode", nullptr)}, {parts_.scroll}));
    // Widgets added to a parent already on screen stay hidden until they are shown.
    rows_->show();
    // Gives the new reveal box its present share now instead of at the ticker's next frame.
    applyReveal();
}

// The rows take their share of their height and are faded by as much; at rest they are left alone.
void HyperPanel::applyReveal() {
    if (hyperRows_) {
        double shown = reveal();
        hyperRows_->setShown(shown);
        // Rows on their way out are only a picture: a click goes through them.
        hyperRows_->setAttribute(Qt::WA_TransparentForMouseEvents, !model_->hyperOn());
        // The effect exists only while the rows move. It belongs to hyperRows_, so fade_ must be
        // cleared whenever the effect or the rows go.
        if (!animating()) {
            if (fade_) hyperRows_->setGraphicsEffect(nullptr); // deletes it
            fade_ = nullptr;
        } else {
            if (!fade_) {
                // Made on the first frame of a move and reused for the rest of it; only its
                // opacity changes from frame to frame.
                fade_ = new QGraphicsOpacityEffect(hyperRows_);
                hyperRows_->setGraphicsEffect(fade_);
            }
            fade_->setOpacity(shown);
        }
    }
    // From the inside out: the rows settle their new heights first, then the panel's layout takes
    // them up.
    rows_->layout()->activate();
    layout()->activate();
    updateGeometry();
    update();
}

void HyperPanel::frame() {
    applyReveal();
    // Tested after the last frame has been applied. Rows that have just finished opening are also
    // at rest, so the model must say that Hyper is off before they are dropped.
    if (!animating() && hyperRows_ && !model_->hyperOn()) dropHyperRows();
}

// Removes the Hyper rows once they have shrunk away. Each part inside them must be cleared,
// because modelChanged() uses any that is not null; the Click and Scroll fields lie outside the
// group and stay.
void HyperPanel::dropHyperRows() {
    hyperRows_->hide();
    hyperRows_->deleteLater();
    hyperRows_ = nullptr;
    fade_ = nullptr;
    parts_.source = nullptr;
    parts_.includeShift = nullptr;
    parts_.escTitle = nullptr;
    parts_.hyperEsc = nullptr;
    parts_.escKey = nullptr;
    // Lays the panel out without the rows; with hyperRows_ null, only the layout steps run.
    applyReveal();
}

void HyperPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hidden while they went: gone by now.
    if (!animating() && hyperRows_ && !model_->hyperOn()) dropHyperRows();
    // The ticker runs only while the panel is visible, so a move cut short by hiding is taken up
    // again here.
    ticker_.kick();
}

void HyperPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    StepParts::paintCard(painter, QRectF(rect()), 16);
}

namespace {
// A copy column: the step's title, then its note in the callout font at half white.
QWidget* copy(const char* symbol, const char* title, const char* text, const char* note, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(new StepTitle(symbol, title, text, column));
    layout->addWidget(StepParts::wrapping(
        StepParts::text(note, Look::textStyle(TextStyle::callout).size, FontWeight::Regular, 0.5, column)));
    // Every line of the wrapped text in the column's fixed width, whatever height the step offers.
    column->setMinimumHeight(layout->heightForWidth(StepsView::kLeftWidth));
    // Keeps the step's layout from stretching the column beyond the height its text needs.
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return column;
}
} // namespace

// The model goes unused here, but the parameter gives every page maker the same signature.
QWidget* hyperCopy(const std::shared_ptr<OnboardingModel>&, QWidget* parent) {
    return copy(
        "sparkle", "One key for your shortcuts",
        "Hyper turns a key you never use, like Caps Lock, into ⌃⌥⌘ at once. It never clashes with another "
        "app’s shortcuts, so your click and scroll shortcuts get two quick keys each.",
        "Nothing changes on your Mac until you finish.", parent);
}

QWidget* hyperPanel(const std::shared_ptr<OnboardingModel>& model, QWidget* parent) {
    return new HyperPanel(model, parent);
}

QWidget* permissionsCopy(const std::shared_ptr<OnboardingModel>&, QWidget* parent) {
    return copy(
        "lock.shield.fill", "Allow Kestrova to work",
        "macOS asks for two permissions so Kestrova can see what is on screen and catch your shortcuts. "
        "Everything stays on your Mac.",
        "You can grant them later in System Settings. Until then Kestrova stays inactive.", parent);
}

QWidget* permissionsPanel(const std::shared_ptr<OnboardingModel>&, QWidget* parent) {
    return new PermissionsPanel(parent);
}

QWidget* readyCopy(const std::shared_ptr<OnboardingModel>&, QWidget* parent) {
    return copy(
        "checkmark.seal.fill", "You’re all set",
        "Kestrova lives in your menu bar at the top of the screen and is ready to use with the choices you "
        "made.",
        "Everything you chose here can be changed any time in Settings.", parent);
}

QWidget* readyArt(const std::shared_ptr<OnboardingModel>&, QWidget* parent) {
    return new ReadyArt(parent);
}

} // namespace Kestrova::UI
