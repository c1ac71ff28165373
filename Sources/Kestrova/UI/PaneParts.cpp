/*
 * Makes the rows, controls and links that settings panes are put together from, and ties controls
 * to stored settings in both directions. A bound control writes its setting when the user changes
 * it, and followDefaults puts the stored value back into it whenever the defaults change. A
 * control's own write can come back by that road, so each refresh must not set off another write:
 * it blocks signals, or the write hangs on a signal that only user input sends. Rows are built
 * without a parent and belong to whoever places them.
 */
#include "Kestrova/UI/PaneParts.hpp"
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Keys/ShortcutFormat.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/NotificationCenter.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kestrova::UI {

namespace {

// Ends the observation when its owner goes.
class DefaultsFollower final : public QObject {
  public:
    // Being a child of the owner, the follower is deleted with it, so nobody has to end the
    // observation by hand.
    DefaultsFollower(QObject* owner, std::function<void()> refresh) : QObject(owner) {
        auto alive = alive_;
        token_ = Platform::NotificationCenter::shared().addObserver(
            Platform::Notifications::defaultsChanged,
            [alive, refresh = std::move(refresh)](const Platform::Notification&) {
                // The refresh usually holds bare pointers to its control, so it may run only while
                // the flag is true. The flag is a plain bool, which works because deliveries come
                // on the main queue and widgets are destroyed on the main thread.
                if (*alive) refresh();
            },
            Platform::Queue::main());
    }
    ~DefaultsFollower() override {
        *alive_ = false;
        Platform::NotificationCenter::shared().removeObserver(token_);
    }

  private:
    // The main queue may still hold a delivery made before the owner went.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Platform::ObserverToken token_;
};

// Marks the help label of a row: titleColumn sets it and rowHelp searches for it.
constexpr const char* kHelpName = "help";

// A disabled row's texts fade as far as a tertiary label, whatever colour they have when enabled.
void dimWhenDisabled(QLabel& label) {
    // Changes the disabled group alone and keeps the rest of the label's palette.
    QPalette palette = label.palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Look::ink(Ink::tertiary));
    label.setPalette(palette);
}

QWidget* titleColumn(std::string_view title, std::optional<std::string_view> help, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = boxLayout<QVBoxLayout>(column, {0, 0, 0, 0}, 2);
    auto* label = new QLabel(Look::text(title), column);
    // Titles are shown letter for letter; without this, QLabel could take one with tags in it for
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Look::font(TextStyle::body));
    dimWhenDisabled(*label);
    layout->addWidget(label);
    // Without a help text no label is made at all, and rowHelp then finds null for the row.
    if (help) {
        auto* line = secondaryLabel(*help, column);
        line->setFont(Look::font(TextStyle::footnote));
        line->setWordWrap(true);
        line->setObjectName(kHelpName);
        layout->addWidget(line);
    }
    return column;
}

} // namespace

void followDefaults(QObject* owner, std::function<void()> refresh) {
    // Not kept here, since the owner deletes it. The owner must not be null, or the observation
    // would never end.
    new DefaultsFollower(owner, std::move(refresh));
}

Switch* boundSwitch(Setting<bool> setting, QWidget* parent) {
    auto* control = new Switch(parent);
    // Set before the signal is connected, so showing the stored value writes nothing.
    control->setChecked(Prefs::shared()[setting]);
    QObject::connect(control, &QAbstractButton::toggled, control,
                     [setting](bool on) { Prefs::shared().set(setting, on); });
    followDefaults(control, [control, setting] {
        // toggled fires for changes made in code too; unblocked, a refresh would write the setting
        // it has just read.
        QSignalBlocker quiet(control);
        control->setChecked(Prefs::shared()[setting]);
        control->update();
    });
    return control;
}

SegmentedControl* boundSegments(const std::vector<QString>& titles,
                                std::function<std::optional<int>()> selected,
                                std::function<void(int)> choose) {
    // Not exclusive, so that a stored value matching no segment chooses none.
    auto* control = new SegmentedControl(titles, false);
    // Checks the one segment whose index matches and unchecks the others: a choice of 1 among
    // three gives off, on, off. No choice, or an index outside the range, leaves all of them off.
    auto show = [control, selected = std::move(selected)] {
        auto chosen = selected();
        for (size_t index = 0; index < control->segments().size(); ++index)
            control->segments()[index]->setChecked(chosen && static_cast<size_t>(*chosen) == index);
        control->update();
    };
    // Listens to clicked, which setChecked doesn't send, so the refresh above can never call
    // choose.
    for (size_t index = 0; index < control->segments().size(); ++index)
        QObject::connect(control->segments()[index], &QAbstractButton::clicked, control,
                         [choose, index] { choose(static_cast<int>(index)); });
    show();
    followDefaults(control, show);
    return control;
}

namespace {

// Shared by both boundSlider overloads. The stored function turns a slider position into the value
// to keep, and so decides how coarse the setting is.
template <class T, class Store>
Slider* bindSlider(Setting<T> setting, double minimum, double maximum, double step, Store stored,
                   QWidget* parent) {
    // The slider runs in hundredths, so that a drag is continuous between whole values.
    auto* slider = new Slider(parent);
    // Rounds instead of cutting off: 0.29 * 100 comes out just below 29 in floating point and
    // would be cut to 28.
    auto hundredths = [](double value) { return static_cast<int>(std::lround(value * 100)); };
    slider->setRange(hundredths(minimum), hundredths(maximum));
    slider->setSingleStep(hundredths(step));
    // A step of 0.5 becomes 50 for the arrow keys and 250 for a page.
    slider->setPageStep(hundredths(step) * 5);
    auto show = [slider, setting, hundredths] {
        // Held still while dragged: the stored value is rounded, the knob follows the pointer.
        if (slider->isSliderDown()) return;
        // setValue also clamps to the range. With signals on, a stored value outside it would be
        // overwritten by the clamped one merely for being shown.
        QSignalBlocker quiet(slider);
        slider->setValue(hundredths(static_cast<double>(Prefs::shared()[setting])));
        slider->update();
    };
    show();
    QObject::connect(slider, &QSlider::valueChanged, slider, [setting, stored](int value) {
        // The position becomes a value again, then whatever the setting keeps. If that rounds to
        // whole numbers, a drag from 12.34 to 12.41 gives 12 both times and the comparison below
        // skips the second write.
        auto written = stored(value / 100.0);
        if (Prefs::shared()[setting] != written) Prefs::shared().set(setting, written);
    });
    // Let go, the knob shows what was stored of where it was dropped.
    QObject::connect(slider, &QSlider::sliderReleased, slider, show);
    followDefaults(slider, show);
    return slider;
}

} // namespace

Slider* boundSlider(Setting<long long> setting, SliderRange range, QWidget* parent) {
    return bindSlider(setting, range.minimum, range.maximum, range.step, range.stored, parent);
}

Slider* boundSlider(Setting<double> setting, double minimum, double maximum, double step, QWidget* parent) {
    // Kept as it is, so the slider's hundredths are the finest step that can be stored.
    return bindSlider(
        setting, minimum, maximum, step, [](double value) { return value; }, parent);
}

QLabel* rowHelp(QWidget* row) {
    // Searches the row's descendants at any depth; a null row gives null.
    return row ? row->findChild<QLabel*>(kHelpName) : nullptr;
}

TextField* boundTextField(Setting<std::string> setting,
                          std::function<std::optional<std::string>(const std::string&)> limit,
                          QWidget* parent) {
    auto* field = new TextField(TextField::Kind::plain, parent);
    field->setText(Look::text(Prefs::shared()[setting].value_or("")));
    // Edits only: the value shown at first stands as stored, however long.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, setting, limit](const QString& typed) {
        auto text = typed.toStdString();
        // An empty function means no limit. Otherwise it returns the text to use in place of the
        // typed one, or nothing when the typed text may stand.
        if (limit) {
            if (auto kept = limit(text)) {
                text = *kept;
                // setText sends no textEdited, so correcting the field doesn't call this handler
                // again.
                field->setText(Look::text(text));
            }
        }
        Prefs::shared().set(setting, text);
    });
    followDefaults(field, [field, setting] {
        auto stored = Look::text(Prefs::shared()[setting].value_or(""));
        // Each edit can come back here through the defaults. Setting even the same text would move
        // the cursor to the end and drop the selection and undo history, so equal text is left
        // alone.
        if (field->text() != stored) field->setText(stored);
    });
    return field;
}

SymbolButton* presetsButton(const std::vector<Preset>& presets, std::function<void(std::string)> choose,
                            QWidget* parent) {
    auto* button = new SymbolButton("list.bullet", 15, parent);
    button->setFixedSize(28, 24);
    button->setToolTip("Presets");
    button->setAccessibleName("Presets");
    // A child of the button, which owns it; presetsMenu finds it again by its object name.
    auto* menu = new QMenu(button);
    menu->setObjectName("presets");
    // Each action keeps its own copy of the value, so the list passed in needn't outlive this
    // call.
    for (auto& preset : presets)
        menu->addAction(Look::text(preset.name), button,
                        [choose, value = std::string(preset.value)] { choose(value); });
    // Opens 2 units below the button's lower-left corner. popup returns at once, and the choice
    // arrives later through the action.
    QObject::connect(button, &QPushButton::clicked, button,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height() + 2))); });
    return button;
}

QMenu* presetsMenu(const SymbolButton& button) {
    return button.findChild<QMenu*>("presets");
}

Switch* addSwitchRow(FormSection& section, Setting<bool> setting, std::string_view title,
                     std::optional<std::string_view> help) {
    // Made without a parent; labelledRow takes it into the row.
    auto* control = boundSwitch(setting);
    section.addRow(labelledRow(title, help, control));
    return control;
}

QLabel* secondaryLabel(std::string_view text, QWidget* parent) {
    auto* label = new QLabel(Look::text(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Look::font(TextStyle::body));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    label->setPalette(palette);
    // Must follow the palette above: setting a colour without naming a group sets it for all
    // groups, and would undo the disabled colour.
    dimWhenDisabled(*label);
    return label;
}

QLabel* symbolLabel(std::string_view symbol, double size, QWidget* parent) {
    // A symbol without a glyph gives an empty label, not a null pointer.
    auto* label = new QLabel(Look::Symbols::glyph(symbol).value_or(QString()), parent);
    label->setFont(Look::Symbols::font(size));
    return label;
}

QWidget* labelledRow(std::string_view title, std::optional<std::string_view> help, QWidget* trailing) {
    return labelledRow(title, help, {trailing}, 10);
}

QWidget* labelledRow(std::string_view title, std::optional<std::string_view> help,
                     std::initializer_list<QWidget*> trailing, int spacing) {
    auto* row = new QWidget;
    auto* layout = boxLayout<QHBoxLayout>(row, {0, 3, 0, 3}, spacing);
    // The stretch of 1 gives the titles all the spare width and pushes the controls to the right
    // edge.
    layout->addWidget(titleColumn(title, help, row), 1);
    for (auto* control : trailing) {
        // Null entries are passed over, so a row may have a title and no control.
        if (!control) continue;
        control->setParent(row);
        layout->addWidget(control, 0, Qt::AlignVCenter);
    }
    return row;
}

PaneBody::PaneBody(QWidget* parent) : QWidget(parent) {
    column_ = boxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 18);
    // This stretch stays the last item for the body's whole life: it holds the sections at the
    // top, and addSection and clear both count on it.
    column_->addStretch();
}

FormSection* PaneBody::addSection(std::string_view header) {
    auto* section = new FormSection(Look::text(header), this);
    // Goes in just before the stretch: with two sections there are three items, and the new one is
    // put at index 2.
    column_->insertWidget(column_->count() - 1, section);
    return section;
}

void PaneBody::clear() {
    // Stops at one item, the stretch, so sections can be added again straight away.
    while (column_->count() > 1) {
        auto* item = column_->takeAt(0);
        if (auto* widget = item->widget()) {
            // Deletion waits for the event loop, because a control inside the section may be the
            // one whose signal led here. Until then the section is still a child of the body, so
            // it is hidden at once.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from the widget it held.
        delete item;
    }
}

void PaneBody::showRebuilt() {
    // A hidden body needs nothing: its sections are shown along with it.
    if (!isVisible()) return;
    // Qt would show sections added to a visible body only on its next pass, and measure their
    // rows before the controls in them are shown: a drawing before then clips the taller controls.
    for (int index = 0; index < column_->count(); ++index)
        if (auto* section = column_->itemAt(index)->widget()) section->show();
    // Lays the column out now, with the sections shown, instead of at the next event.
    column_->activate();
}

PaneIcon::PaneIcon(Pane pane, double size, QWidget* parent) : QWidget(parent), pane_(pane), size_(size) {
    // Rounded up to whole units, so an icon of 23.5 gets a widget of 24 and isn't clipped.
    int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaneIcon::paint(QPainter& painter, Pane pane, const QRectF& square) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything scales with the width, so the rectangle should be square: at 24 the corners are
    // 6.24 and the glyph 13.2. A pane without a glyph shows the bare tile.
    double size = square.width();
    painter.fillPath(Look::continuousRect(square, size * 0.26),
                     Look::standardGradient(Look::system(tint(pane)), square));
    if (auto glyph = Look::Symbols::glyph(symbol(pane))) {
        painter.setPen(Qt::white);
        painter.setFont(Look::Symbols::font(size * 0.55, FontWeight::Semibold));
        painter.drawText(square, Qt::AlignCenter, *glyph);
    }
    painter.restore();
}

void PaneIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, pane_, QRectF(0, 0, size_, size_));
}

PaneLink::PaneLink(Pane pane, std::string title, std::optional<std::string> subtitle,
                   std::shared_ptr<SettingsNav> navigation, QWidget* parent)
    : QWidget(parent), pane_(pane), navigation_(navigation) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(Look::text(title));
    auto* row = boxLayout<QHBoxLayout>(this, {0, 4, 0, 4}, 10);
    row->addWidget(new PaneIcon(pane, 24, this), 0, Qt::AlignVCenter);
    auto* column = new QWidget(this);
    // Lets the mouse through to the link, which alone handles the click; the icon and the chevron
    // do the same.
    column->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lines = boxLayout<QVBoxLayout>(column, {0, 0, 0, 0}, 2);
    auto* name = new QLabel(Look::text(title), column);
    name->setTextFormat(Qt::PlainText);
    name->setFont(Look::font(TextStyle::body));
    QPalette primary = name->palette();
    primary.setColor(QPalette::WindowText, Look::ink(Ink::primary));
    name->setPalette(primary);
    lines->addWidget(name);
    if (subtitle) {
        // Made only when a subtitle is given. A link created without one has no label to fill, so
        // setSubtitle does nothing on it later.
        subtitle_ = secondaryLabel(*subtitle, column);
        subtitle_->setTextFormat(Qt::PlainText);
        subtitle_->setFont(Look::font(TextStyle::callout));
        lines->addWidget(subtitle_);
    }
    row->addWidget(column, 1);
    auto* chevron = symbolLabel("chevron.right", Look::textStyle(TextStyle::footnote).size, this);
    // Replaces the font symbolLabel has just set with one 2 units larger and semibold.
    chevron->setFont(
        Look::Symbols::font(Look::textStyle(TextStyle::footnote).size + 2, FontWeight::Semibold));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette dim = chevron->palette();
    dim.setColor(QPalette::WindowText, Look::ink(Ink::tertiary));
    chevron->setPalette(dim);
    row->addWidget(chevron);
}

QString PaneLink::subtitle() const {
    return subtitle_ ? subtitle_->text() : QString();
}

void PaneLink::setSubtitle(std::string_view subtitle) {
    if (subtitle_ && subtitle_->text() != Look::text(subtitle)) subtitle_->setText(Look::text(subtitle));
}

void PaneLink::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the link and let go outside it doesn't count as a click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The pane holding this link is replaced, and goes once this handler has returned.
    if (auto navigation = navigation_.lock()) navigation->go(pane_);
}

} // namespace Kestrova::UI
