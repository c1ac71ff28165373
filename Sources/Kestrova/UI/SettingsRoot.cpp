/*
 * Lays out the settings window: a sidebar with search, pane rows and a permission card, next to a
 * header above the current pane. These parts share one SettingsNav. Row clicks, the card, the
 * history buttons and the bracket keys act on it, and observers then update the row selection, the
 * header and the pane. The search text is held by the root and reaches the sidebar through two
 * callbacks, which must be in place before the list is first built. Permissions are polled while
 * the sidebar is visible. A change of appearance sets the root palette again, refreshes the header
 * and repaints the widgets below.
 */
#include "Kestrova/UI/SettingsRoot.hpp"
#include "Kestrova/UI/ClickPane.hpp"
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/AboutPane.hpp"
#include "Kestrova/UI/AppearancePane.hpp"
#include "Kestrova/UI/DebugPane.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/KeyboardPane.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/SafariPane.hpp"
#include "Kestrova/UI/ScrollPane.hpp"
#include "Kestrova/UI/SettingsPanes.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/NotificationCenter.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <string>

namespace Kestrova::UI {

namespace {

// Covers the three roles that labels, fields and buttons draw their text with. A role set here no
// longer follows the parent's palette, so a widget inked this way keeps its colour when applyInks
// changes the root and has to be inked again, as DetailHeader::refresh does for its two labels.
void setInk(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

// A label whose text is shown as it stands: a typed or stored text is never read as markup.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setInk(*label, color);
    return label;
}

// A pane whose own view is not part of this build: what it will hold.
QWidget* placeholderPane(Pane pane, QWidget* parent) {
    auto* view = new PaneBody(parent);
    auto* section = view->addSection();
    section->addRow(plainLabel(Look::text(subtitle(pane)), Look::font(TextStyle::body),
                               Look::ink(Ink::secondary), section));
    return view;
}

// The views come back without a parent; makePane hands them to a layout, which takes them over. A
// Pane value without a case of its own falls to the placeholder, so adding one to the enumeration
// still gives a working, if empty, entry.
QWidget* makePaneContent(Pane pane, const std::shared_ptr<SettingsNav>& navigation) {
    switch (pane) {
    case Pane::general:
        return new GeneralPane;
    case Pane::vim:
        return new VimPane(navigation);
    case Pane::moves:
        return new MovesPane;
    case Pane::click:
        return new ClickPane(navigation);
    case Pane::scroll:
        return new ScrollPane;
    case Pane::keyboard:
        return new KeyboardPane;
    case Pane::appearance:
        return new AppearancePane;
    case Pane::apps:
        return new AppsPane;
    case Pane::safari:
        return new SafariPane(navigation);
    case Pane::about:
        return new AboutPane(navigation);
    case Pane::debug:
        return new DebugPane(navigation);
    default:
        return placeholderPane(pane, nullptr);
    }
}

// The pane's view, scrolled when it is taller than the detail area.
QWidget* makePane(Pane pane, const std::shared_ptr<SettingsNav>& navigation, QWidget* parent) {
    // The nesting is scroller, holder, margin layout, view. PaneView::paneContent walks down the
    // same chain to find the view, so a change of the structure here has to be followed there.
    auto* scroller = new QScrollArea(parent);
    scroller->setFrameShape(QFrame::NoFrame);
    // The holder takes the width of the viewport, which lets the pane reflow with the window. With
    // the horizontal bar switched off, content that cannot shrink to that width is cut off, not
    // scrolled.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBar::attach(*scroller);
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* margins = boxLayout<QVBoxLayout>(holder, {28, 20, 28, 24}, 0);
    auto* view = makePaneContent(pane, navigation);
    view->setAutoFillBackground(false);
    margins->addWidget(view);
    scroller->setWidget(holder);
    holder->setAutoFillBackground(false); // the scroller fills what it is given
    return scroller;
}

// The inks every part below the root inherits, unless it sets its own: text and controls follow
// the appearance.
void applyInks(QWidget& root) {
    // Starts from the root's present palette, not a fresh one, because this runs again on a change
    // of appearance. A role altered for the dark look must therefore also be written for the light
    // one: without the standard Button and Base colours the dark greys would stay after switching
    // back.
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, Look::ink(Ink::window));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Look::ink(Ink::primary));
    palette.setColor(QPalette::PlaceholderText, Look::ink(Ink::tertiary));
    bool night = Look::dark();
    auto standard = QApplication::palette();
    palette.setColor(QPalette::Button, night ? QColor(72, 72, 74) : standard.color(QPalette::Button));
    palette.setColor(QPalette::Base, night ? QColor(30, 30, 30) : standard.color(QPalette::Base));
    root.setPalette(palette);
}

// The painter is a temporary that ends with the statement, so painting on the widget is finished
// before the function returns.
void paintGround(QWidget& widget, const QColor& color) {
    QPainter(&widget).fillRect(widget.rect(), color);
}

// Selection for assistive tools: the current pane's row says it is selected.
class SidebarRowAccessible final : public QAccessibleWidget {
  public:
    explicit SidebarRowAccessible(SidebarRow* row) : QAccessibleWidget(row, QAccessible::Button) {}
    // Adds to the state Qt works out for the widget. The selection is read from the row at the
    // time of asking, so nothing has to be kept in step here; the cast holds because
    // sidebarRowAccessible creates this class for a SidebarRow alone.
    QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<SidebarRow*>(widget())->isCurrent();
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return Look::text(title(static_cast<SidebarRow*>(widget())->pane()));
        return QAccessibleWidget::text(kind);
    }
};

// Qt offers objects of many kinds to an installed factory. The decision rests on the object's real
// type, not on the class name passed in, and a null answer leaves the object to the other
// factories.
QAccessibleInterface* sidebarRowAccessible(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<SidebarRow*>(object)) return new SidebarRowAccessible(row);
    return nullptr;
}

// The field's clear button: a filled cross in the secondary ink.
class ClearButton final : public QAbstractButton {
  public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName("Clear search");
        setCursor(Qt::ArrowCursor);
        // Taking no focus leaves the caret in the search field after a click, so typing can go on
        // at once.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 16);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Look::ink(Ink::secondary));
        painter.setFont(Look::Symbols::font(14));
        painter.drawText(rect(), Qt::AlignCenter, *Look::Symbols::glyph("xmark.circle.fill"));
    }
};

// The search field's ground: a rounded rectangle in faint primary, lined inside.
class SearchGround final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape(rect());
        painter.fillPath(Look::continuousRect(shape, 9), Look::ink(Ink::primary, 0.07));
        Look::strokeInside(painter, shape, 9, Look::ink(Ink::primary, 0.08), 1);
    }
};

// The history buttons' capsule of glass, pressed while either button is down.
class NavCapsule final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // The pressed look is worked out from the child buttons at paint time and stored nowhere. The
    // capsule must therefore be repainted whenever a button goes down or up, which DetailHeader
    // arranges through the pressed and released signals.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        bool pressed = false;
        for (auto* button : findChildren<QAbstractButton*>())
            pressed = pressed || button->isDown();
        QRectF shape(rect());
        // The half-pixel inset keeps the edge of the glass inside the widget. At a height of 32
        // the shape is 31 high and the radius 16, enough to round both ends fully.
        paintGlass(painter, shape.adjusted(0.5, 0.5, -0.5, -0.5), shape.height() / 2, currentLook(),
                   std::nullopt, Interactive::Yes, pressed);
    }
};

class Divider final : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 16); }

  protected:
    void paintEvent(QPaintEvent*) override { paintGround(*this, Look::ink(Ink::primary, 0.12)); }
};

} // namespace

// PaneView -------------------------------------------------------------------------------------------

PaneView::PaneView(std::shared_ptr<SettingsNav> navigation, QWidget* parent)
    : PaneView(std::move(navigation), std::nullopt, parent) {}

// With a fixed pane nothing is observed, so the view is built once and ignores navigation.
// Otherwise each notification goes through rebuild, and the direct call at the end supplies the
// first pane.
PaneView::PaneView(std::shared_ptr<SettingsNav> navigation, std::optional<Pane> fixed, QWidget* parent)
    : QWidget(parent), navigation_(std::move(navigation)), fixed_(fixed) {
    layout_ = boxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 0);
    if (!fixed_) observation_ = navigation_->observe([this] { rebuild(); });
    rebuild();
}

// Undoes the wrapping of makePane and returns the pane's own view. If a link of the chain is
// missing, the result is the outer widget, which is null before the first build.
QWidget* PaneView::paneContent() const {
    auto* scroller = dynamic_cast<QScrollArea*>(pane_);
    auto* holder = scroller ? scroller->widget() : nullptr;
    auto* margins = holder ? holder->layout() : nullptr;
    return margins && margins->count() ? margins->itemAt(0)->widget() : pane_;
}

// Returns early when the pane stays the same, so a notification that leaves the current pane alone
// does not throw away its scroll position or half-typed input. The build count goes up for real
// builds alone.
void PaneView::rebuild() {
    auto pane = fixed_.value_or(navigation_->current);
    if (shown_ == pane) return;
    shown_ = pane;
    if (pane_) {
        // Hidden at once, so it neither draws nor refreshes under the new one; deleted once the
        // handler that changed the pane (possibly one of the old pane's own) has returned.
        layout_->removeWidget(pane_);
        pane_->hide();
        pane_->deleteLater();
    }
    pane_ = makePane(pane, navigation_, this);
    layout_->addWidget(pane_, 1);
    ++builds_;
}

// DetailHeader -----------------------------------------------------------------------------------

NavButton::NavButton(std::string_view symbol, std::string_view label, char key, QWidget* parent)
    : QAbstractButton(parent), glyph_(Look::Symbols::glyph(symbol).value_or(QString())), key_(key) {
    setFixedSize(36, 32);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(Look::text(label));
    // The key is only named here, as in "Back (⌘[)". The press itself is handled in
    // SettingsRoot::keyPressEvent, so the two have to agree when a key changes.
    setToolTip(Look::text(label) + " (⌘" + QChar(key) + ")");
}

void NavButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fainter ink is the sole sign that there is no history in this direction, since the
    // button draws itself without any style.
    painter.setPen(isEnabled() ? Look::ink(Ink::primary) : Look::ink(Ink::tertiary));
    painter.setFont(Look::Symbols::font(14 + 4, FontWeight::Semibold));
    painter.drawText(rect(), Qt::AlignCenter, glyph_);
}

DetailHeader::DetailHeader(std::shared_ptr<SettingsNav> navigation, QWidget* parent)
    : QWidget(parent), navigation_(std::move(navigation)) {
    setFixedHeight(kHeight);
    auto* row = boxLayout<QHBoxLayout>(this, {18, 0, 24, 0}, 14);

    auto* capsule = new NavCapsule;
    auto* buttons = boxLayout<QHBoxLayout>(capsule, {0, 0, 0, 0}, 0);
    back_ = new NavButton("chevron.left", "Back", '[', capsule);
    forward_ = new NavButton("chevron.right", "Forward", ']', capsule);
    buttons->addWidget(back_);
    buttons->addWidget(new Divider(capsule), 0, Qt::AlignVCenter);
    buttons->addWidget(forward_);
    // Each button repaints itself when pressed, but the glass behind belongs to the capsule, which
    // would otherwise keep its old look until something else caused a repaint.
    for (auto* button : {back_, forward_}) {
        QObject::connect(button, &QAbstractButton::pressed, capsule, [capsule] { capsule->update(); });
        QObject::connect(button, &QAbstractButton::released, capsule, [capsule] { capsule->update(); });
    }
    row->addWidget(new GlassGroup(0, capsule, this), 0, Qt::AlignVCenter);
    QObject::connect(back_, &QAbstractButton::clicked, this, [this] { navigation_->goBack(); });
    QObject::connect(forward_, &QAbstractButton::clicked, this, [this] { navigation_->goForward(); });

    auto* titles = new QWidget(this);
    auto* lines = boxLayout<QVBoxLayout>(titles, {0, 0, 0, 0}, 1);
    title_ = plainLabel({}, Look::font(TextStyle::headline), Look::ink(Ink::primary), titles);
    subtitle_ = plainLabel({}, Look::font(TextStyle::subheadline), Look::ink(Ink::secondary), titles);
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    row->addWidget(titles, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // The labels start out empty and the buttons enabled, so refresh is also called directly to
    // match the state navigation already has.
    observation_ = navigation_->observe([this] { refresh(); });
    refresh();
}

// Serves navigation changes and, called from SettingsRoot, changes of appearance. The labels carry
// inks of their own that the root's palette does not reach, hence the two setInk calls. The
// buttons follow the history stacks: an empty stack disables its button, and the bracket keys
// check that same enabled state.
void DetailHeader::refresh() {
    auto pane = navigation_->current;
    title_->setText(Look::text(title(pane)));
    subtitle_->setText(Look::text(subtitle(pane)));
    setInk(*title_, Look::ink(Ink::primary));
    setInk(*subtitle_, Look::ink(Ink::secondary));
    back_->setEnabled(!navigation_->back.empty());
    forward_->setEnabled(!navigation_->forward.empty());
    update();
}

void DetailHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Look::ink(Ink::window));
    // A line one pixel high along the bottom edge, drawn over the ground and so after it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Look::ink(Ink::primary, 0.08));
}

// Sidebar rows and card ------------------------------------------------------------------------------

SidebarRow::SidebarRow(Pane pane, QWidget* parent) : QAbstractButton(parent), pane_(pane) {
    // The static initialiser runs once per process, when the first row is made. Installing the
    // factory in each constructor call would register it again with every rebuild of the list.
    static const bool factory = [] {
        QAccessible::installFactory(sidebarRowAccessible);
        return true;
    }();
    (void)factory;
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(Look::text(title(pane)));
}

// refreshRows calls this for all rows on each navigation change, so a row whose state is unchanged
// returns without repainting.
void SidebarRow::setState(bool current, bool warning) {
    if (current == current_ && warning == warning_) return;
    bool selectionChanged = current != current_;
    current_ = current;
    warning_ = warning;
    update();
    // Assistive tools are told of selection changes, not of the warning mark. The event's flag
    // names which state changed, not its new value; tools read that back through
    // SidebarRowAccessible::state, so current_ has to be set before the event goes out.
    if (selectionChanged && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(rect());
    if (current_) painter.fillPath(Look::continuousRect(shape, 8), Look::ink(Ink::primary, 0.11));
    constexpr double icon = 22, inset = 10;
    PaneIcon::paint(painter, pane_, QRectF(inset, (height() - icon) / 2, icon, icon));
    // Space is handed out from both ends. In a row 216 wide the title starts at 10 + 22 + 10 = 42
    // and may run to 206; with a warning the mark takes 192 to 206 and the title ends at 186, so
    // the two do not overlap.
    double textLeft = inset + icon + 10;
    double right = width() - inset;
    if (warning_) {
        painter.setPen(Look::system(SystemColors::orange));
        painter.setFont(Look::Symbols::font(Look::textStyle(TextStyle::caption).size + 3));
        QRectF mark(right - 14, 0, 14, height());
        painter.drawText(mark, Qt::AlignCenter, *Look::Symbols::glyph("exclamationmark.triangle.fill"));
        right -= 14 + 6;
    }
    painter.setPen(Look::ink(Ink::primary));
    painter.setFont(Look::font({13.5, FontWeight::Medium}));
    painter.drawText(QRectF(textLeft, 0, right - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     Look::text(title(pane_)));
}

StatusCard::StatusCard(QWidget* parent) : QWidget(parent) {
    setFixedHeight(sizeHint().height());
}

QSize StatusCard::sizeHint() const {
    // The sum, 50, mirrors paintEvent: 10 above, a first line of 15 from y 10, a gap of 1, a
    // second line of 14 from y 26, and 10 below. Changing a line height there means changing it
    // here.
    return {200, 10 + 15 + 1 + 14 + 10};
}

void StatusCard::setGranted(bool granted) {
    if (granted == granted_) return;
    granted_ = granted;
    // The hand goes with the ungranted state, the one in which mouseReleaseEvent acts on a click.
    setCursor(granted ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

QString StatusCard::firstLine() const {
    return granted_ ? "Kestrova is running" : "Permissions needed";
}

QString StatusCard::secondLine() const {
    return granted_ ? "All permissions granted" : "Open General to grant them";
}

QColor StatusCard::dotColor() const {
    return Look::system(granted_ ? SystemColors::green : SystemColors::orange);
}

void StatusCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(rect());
    painter.fillPath(Look::continuousRect(shape, 10), Look::ink(Ink::primary, 0.05));
    Look::strokeInside(painter, shape, 10, Look::ink(Ink::primary, 0.07), 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    // Dividing by 2.0 keeps the dot centred at odd heights too. At a height of 50 it sits at y 21,
    // and the text starts at x 28, clear of the dot by 10.
    painter.drawEllipse(QRectF(10, (height() - 8) / 2.0, 8, 8));
    double left = 10 + 8 + 10;
    painter.setPen(Look::ink(Ink::primary));
    painter.setFont(Look::font({12, FontWeight::Medium}));
    painter.drawText(QRectF(left, 10, width() - left - 10, 15), Qt::AlignLeft | Qt::AlignVCenter,
                     firstLine());
    painter.setPen(Look::ink(Ink::secondary));
    painter.setFont(Look::font({11}));
    painter.drawText(QRectF(left, 26, width() - left - 10, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     secondLine());
}

void StatusCard::mouseReleaseEvent(QMouseEvent* event) {
    // Acting on release inside the card lets a press be called off by dragging away before letting
    // go, as with an ordinary button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (!granted_ && onClick) onClick();
}

// Sidebar --------------------------------------------------------------------------------------------

Sidebar::Sidebar(std::shared_ptr<SettingsNav> navigation, std::function<QString()> query,
                 std::function<void(const QString&)> setQuery, QWidget* parent)
    : QWidget(parent), navigation_(std::move(navigation)), query_(std::move(query)),
      setQuery_(std::move(setQuery)), permissionsOK_(Permissions::allGranted()), debugListed_(debugListed()) {
    auto* column = boxLayout<QVBoxLayout>(this, {12, 60, 12, 14}, 0);

    auto* field = new SearchGround(this);
    field->setFixedHeight(32);
    auto* fieldRow = boxLayout<QHBoxLayout>(field, {10, 0, 10, 0}, 7);
    auto* glass = plainLabel(*Look::Symbols::glyph("magnifyingglass"), Look::Symbols::font(12.5 + 3),
                             Look::ink(Ink::secondary), field);
    fieldRow->addWidget(glass);
    search_ = new TextField(TextField::Kind::bare, field);
    search_->setFrame(false);
    search_->setPlaceholderText("Search settings");
    search_->setFont(Look::font({13}));
    search_->setAccessibleName("Search settings");
    QPalette palette = search_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Look::ink(Ink::primary));
    palette.setColor(QPalette::PlaceholderText, Look::ink(Ink::tertiary));
    search_->setPalette(palette);
    // The stored query is put in before textChanged is connected. The other way round, a non-empty
    // query would run rebuildList while the list and its layout do not exist yet.
    search_->setText(query_());
    fieldRow->addWidget(search_, 1);
    clear_ = new ClearButton(field);
    clear_->setVisible(!query_().isEmpty());
    fieldRow->addWidget(clear_);
    column->addWidget(field);
    column->addSpacing(14);

    // The query is stored first because rebuildList reads it back through query_; with the order
    // reversed the list would lag one keystroke behind.
    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        setQuery_(text);
        clear_->setVisible(!text.isEmpty());
        rebuildList();
    });
    // Clearing the field sends textChanged, so the handler above empties the query, hides this
    // button and restores the full list.
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] { search_->clear(); });

    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    listLayout_ = boxLayout<QVBoxLayout>(list_, {0, 0, 0, 0}, 2);
    scroller->setWidget(list_);
    list_->setAutoFillBackground(false); // the scroller fills what it is given
    column->addWidget(scroller, 1);
    column->addSpacing(10);

    status_ = new StatusCard(this);
    status_->setGranted(permissionsOK_);
    status_->onClick = [this] { navigation_->go(Pane::general); };
    column->addWidget(status_);

    // Navigation changes the marks on the rows but not which rows there are, so the list is left
    // standing.
    observation_ = navigation_->observe([this] { refreshRows(); });
    // Other settings also lead here, so the list is rebuilt only when the debug entry has really
    // appeared or gone.
    followDefaults(this, [this] {
        bool listed = debugListed();
        if (listed == debugListed_) return;
        debugListed_ = listed;
        rebuildList();
    });
    rebuildList();
}

Sidebar::~Sidebar() = default;

// Gives the rows in the order shown. Spacers have no widget and the no-results label is not a
// SidebarRow, so the cast drops both.
std::vector<SidebarRow*> Sidebar::rows() const {
    std::vector<SidebarRow*> list;
    for (int index = 0; index < listLayout_->count(); ++index)
        if (auto* row = dynamic_cast<SidebarRow*>(listLayout_->itemAt(index)->widget())) list.push_back(row);
    return list;
}

// Null when the pane has no row at the moment, for example because the search filters it out.
SidebarRow* Sidebar::row(Pane pane) const {
    for (auto* row : rows())
        if (row->pane() == pane) return row;
    return nullptr;
}

void Sidebar::rebuildList() {
    // Taking an item out of the layout does not touch its widget, so the two are disposed of
    // separately: the item at once, the widget later, because one of its own handlers may still be
    // running. It is hidden meanwhile so that old and new rows are not seen together.
    while (auto* item = listLayout_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The label was among the widgets just discarded, so the pointer must not outlive this pass.
    noResults_ = nullptr;
    auto addRow = [this](Pane pane) {
        auto* row = new SidebarRow(pane, list_);
        QObject::connect(row, &QAbstractButton::clicked, this, [this, pane] { navigation_->go(pane); });
        listLayout_->addWidget(row);
    };
    auto query = query_();
    if (query.isEmpty()) {
        bool first = true;
        for (auto& group : paneGroups()) {
            // The gap goes before each group but the first: three groups get two gaps, with none
            // above the list.
            if (!first) listLayout_->addSpacing(12);
            first = false;
            for (auto pane : group)
                addRow(pane);
        }
    } else if (auto hits = paneHits(query.toStdString()); !hits.empty()) {
        for (auto pane : hits)
            addRow(pane);
    } else {
        // The query is typed text, so it goes through plainLabel: a search for "<b>" shows those
        // characters instead of starting bold type.
        noResults_ = plainLabel(QString("No results for “") + query + "”", Look::font(TextStyle::callout),
                                Look::ink(Ink::secondary), list_);
        noResults_->setWordWrap(true);
        noResults_->setContentsMargins(10, 10, 10, 10);
        listLayout_->addWidget(noResults_);
    }
    // Takes up the height left over, so a short list stays at the top instead of spreading out.
    listLayout_->addStretch(1);
    // New rows know neither the selection nor the warning until this call, which must come after
    // they are in the layout because rows() looks there.
    refreshRows();
    // A child added to a widget already on screen stays hidden until it is shown, and the layout
    // would do that only later from the event loop. While the sidebar itself is hidden this is not
    // needed, as the rows appear along with it.
    if (isVisible())
        for (int index = 0; index < listLayout_->count(); ++index)
            if (auto* widget = listLayout_->itemAt(index)->widget()) widget->show();
    // Lays the rows out now instead of at the next layout event, so their positions are right as
    // soon as the function returns.
    listLayout_->activate();
}

void Sidebar::refreshRows() {
    // The warning mark belongs to the General row, the pane the status card opens as well.
    for (auto* row : rows())
        row->setState(row->pane() == navigation_->current, row->pane() == Pane::general && !permissionsOK_);
}

// Keeps the last answer in permissionsOK_, which refreshRows reads, so it must be stored before
// that call. An unchanged answer ends here, and regular polling causes no repaints.
void Sidebar::probe() {
    bool granted = Permissions::allGranted();
    if (granted == permissionsOK_) return;
    permissionsOK_ = granted;
    status_->setGranted(granted);
    refreshRows();
}

void Sidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Created with a fresh probe; shown again after a while away, it looks at once.
    if (shownBefore_) probe();
    shownBefore_ = true;
    // A show event can arrive while the timer is already running, so an existing one is kept. Its
    // first tick comes after a full interval, which is why the probe above does not wait for it.
    if (!timer_)
        timer_ = Platform::Timer::repeating(Platform::Queue::main(), kProbeInterval, kProbeInterval,
                                            [this] { probe(); });
}

void Sidebar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Dropping the timer ends the polling while nobody can see the result; the next show event
    // starts a new one.
    timer_.reset();
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Look::ink(Ink::window));
    // A thin layer of black over the window colour sets the sidebar apart: 22% in the dark look,
    // 3.5% in the light one, where the same strength would look heavy.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, Look::dark() ? 0.22f : 0.035f));
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Look::ink(Ink::primary, 0.08));
}

// SettingsRoot ---------------------------------------------------------------------------------------

SettingsRoot::SettingsRoot(QWidget* parent) : QWidget(parent) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setAutoFillBackground(true);
    applyInks(*this);
    auto* row = boxLayout<QHBoxLayout>(this, {0, 0, 0, 0}, 0);

    // The query stays a member of the root, and the sidebar reads and writes it through these two
    // callbacks, without a copy of its own that could drift.
    sidebar_ = new Sidebar(
        navigation_, [this] { return query_; }, [this](const QString& text) { query_ = text; }, this);
    sidebar_->setFixedWidth(kSidebarWidth);
    row->addWidget(sidebar_);

    auto* detail = new QWidget(this);
    auto* column = boxLayout<QVBoxLayout>(detail, {0, 0, 0, 0}, 0);
    header_ = new DetailHeader(navigation_, detail);
    paneView_ = new PaneView(navigation_, detail);
    column->addWidget(header_);
    column->addWidget(paneView_, 1);
    header_->raise();
    row->addWidget(detail, 1);

    // A change of appearance repaints every part in the new inks.
    QPointer<SettingsRoot> guard(this);
    appearanceToken_ = Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::appearanceChanged, [guard](const Platform::Notification&) {
            if (!guard) return;
            applyInks(*guard);
            // Repainting is not enough for the header, whose labels hold inks from the old
            // appearance, so it is refreshed before the general update.
            guard->header_->refresh();
            for (auto* widget : guard->findChildren<QWidget*>())
                widget->update();
        });
}

SettingsRoot::~SettingsRoot() {
    Platform::NotificationCenter::shared().removeObserver(appearanceToken_);
}

void SettingsRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on each show, ahead of the early return, while clearing the focus below happens on the
    // first show alone.
    SettingsNavBridge::attach(navigation_);
    if (appeared_) return;
    appeared_ = true;
    // Once the toolkit has given the first control the focus: no field takes the first keys. Only
    // this root's own window, and nothing once the root is gone.
    QPointer<SettingsRoot> guard(this);
    Platform::Queue::main()->async([guard] {
        if (!guard) return;
        if (auto* focused = guard->window()->focusWidget()) focused->clearFocus();
    });
}

// Qt passes a key press up to here when the focused widget and the parents in between have not
// accepted it.
void SettingsRoot::keyPressEvent(QKeyEvent* event) {
    // Command-[ and Command-] walk the history, as the header's buttons do while enabled.
    bool command = (event->modifiers() & Qt::MetaModifier) != 0;
    if (command && event->key() == Qt::Key_BracketLeft) {
        // The event is accepted even when there is nowhere to go, so at the end of the history the
        // key does nothing instead of travelling on to another handler.
        if (header_->backButton()->isEnabled()) navigation_->goBack();
        return event->accept();
    }
    if (command && event->key() == Qt::Key_BracketRight) {
        if (header_->forwardButton()->isEnabled()) navigation_->goForward();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

} // namespace Kestrova::UI
