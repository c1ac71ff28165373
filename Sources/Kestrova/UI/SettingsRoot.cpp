#include "Kestrova/UI/SettingsRoot.hpp"

#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/KeyboardPane.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/SettingsPanes.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <string_view>

namespace Kestrova::UI {

namespace {

struct PaneEntry {
    Pane pane;
    std::string_view title;
    std::string_view subtitle;
};
// The panes this build can show, in sidebar order.
constexpr PaneEntry kPanes[] = {
    {Pane::general, "General", "How Kestrova starts and talks to macOS"},
    {Pane::vim, "Vim Mode", "Normal and Visual mode in any text field"},
    {Pane::moves, "Moves", "Everything Vim mode understands"},
    {Pane::keyboard, "Keyboard", "Remap keys, such as Caps Lock to Hyper"},
    {Pane::apps, "Apps", "Per-app engine and modes"},
};

const PaneEntry* entry(Pane pane) {
    for (auto& row : kPanes)
        if (row.pane == pane) return &row;
    return nullptr;
}

// A pane whose own view is not part of this build: its title and what it will hold.
QWidget* placeholderPane(Pane pane, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    auto* section = new FormSection({}, view);
    auto* about = new QLabel(Look::text(entry(pane) ? entry(pane)->subtitle : rawValue(pane)), section);
    about->setFont(Look::font(TextStyle::body));
    about->setStyleSheet("color: rgba(0, 0, 0, 0.5);");
    section->addRow(about);
    column->addWidget(section);
    column->addStretch();
    return view;
}

struct PaneMaker {
    Pane pane;
    QWidget* (*make)(const std::shared_ptr<SettingsNav>& navigation);
};
constexpr PaneMaker kPaneMakers[] = {
    {Pane::general, [](const std::shared_ptr<SettingsNav>&) -> QWidget* { return new GeneralPane; }},
    {Pane::vim, [](const std::shared_ptr<SettingsNav>& navigation) -> QWidget* { return new VimPane(navigation); }},
    {Pane::moves, [](const std::shared_ptr<SettingsNav>&) -> QWidget* { return new MovesPane; }},
    {Pane::keyboard, [](const std::shared_ptr<SettingsNav>&) -> QWidget* { return new KeyboardPane; }},
    {Pane::apps, [](const std::shared_ptr<SettingsNav>&) -> QWidget* { return new AppsPane; }},
};

// The pane's view, scrolled when it is taller than the detail area.
QWidget* makePane(Pane pane, const std::shared_ptr<SettingsNav>& navigation, QWidget* parent) {
    for (auto& maker : kPaneMakers) {
        if (maker.pane != pane) continue;
        auto* scroller = new QScrollArea(parent);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->viewport()->setAutoFillBackground(false);
        auto* view = maker.make(navigation);
        view->setAutoFillBackground(false);
        scroller->setWidget(view);
        return scroller;
    }
    return placeholderPane(pane, parent);
}

class Sidebar final : public QListWidget {
  public:
    // The rows start under the 60-point title bar.
    explicit Sidebar(QWidget* parent) : QListWidget(parent) { setViewportMargins(10, 60, 10, 10); }

};

} // namespace

std::vector<Pane> SettingsRoot::sidebarPanes() {
    std::vector<Pane> panes;
    for (auto& row : kPanes) panes.push_back(row.pane);
    return panes;
}

PaneView::PaneView(std::shared_ptr<SettingsNav> navigation, QWidget* parent)
    : PaneView(std::move(navigation), std::nullopt, parent) {}

PaneView::PaneView(std::shared_ptr<SettingsNav> navigation, std::optional<Pane> fixed, QWidget* parent)
    : QWidget(parent), navigation_(std::move(navigation)), fixed_(fixed) {
    layout_ = new QVBoxLayout(this);
    // The detail starts under the 60-point title bar.
    layout_->setContentsMargins(28, 60, 28, 24);
    layout_->setSpacing(16);
    title_ = new QLabel(this);
    title_->setFont(Look::font(TextStyle::title2, FontWeight::Bold));
    layout_->addWidget(title_);
    if (!fixed_) observation_ = navigation_->observe([this] { rebuild(); });
    rebuild();
}

QWidget* PaneView::paneContent() const {
    auto* scroller = dynamic_cast<QScrollArea*>(pane_);
    return scroller ? scroller->widget() : pane_;
}

void PaneView::rebuild() {
    auto pane = fixed_.value_or(navigation_->current);
    title_->setText(Look::text(entry(pane) ? entry(pane)->title : rawValue(pane)));
    if (pane_) {
        layout_->removeWidget(pane_);
        pane_->deleteLater();
    }
    pane_ = makePane(pane, navigation_, this);
    layout_->addWidget(pane_, 1);
    ++builds_;
}

SettingsRoot::SettingsRoot(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Look::color(SystemColors::windowBackground));
    setPalette(palette);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    sidebar_ = new Sidebar(this);
    sidebar_->setFixedWidth(kSidebarWidth);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setFont(Look::font(TextStyle::body));
    sidebar_->setSpacing(2);
    sidebar_->setStyleSheet("QListWidget { background: transparent; }"
                            "QListWidget::item { padding: 5px 8px; border-radius: 6px; color: rgba(0,0,0,0.85); }"
                            "QListWidget::item:selected { background: rgba(0, 122, 255, 0.9); color: white; }");
    for (auto& pane : kPanes) {
        auto* item = new QListWidgetItem(Look::text(pane.title), sidebar_);
        item->setData(Qt::UserRole, static_cast<int>(pane.pane));
    }
    row->addWidget(sidebar_);
    paneView_ = new PaneView(navigation_, this);
    row->addWidget(paneView_, 1);

    QObject::connect(sidebar_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        navigation_->go(static_cast<Pane>(item->data(Qt::UserRole).toInt()));
    });
    observation_ = navigation_->observe([this] { selectCurrent(); });
    selectCurrent();
}

void SettingsRoot::selectCurrent() {
    for (int index = 0; index < sidebar_->count(); ++index) {
        auto* item = sidebar_->item(index);
        bool current = static_cast<Pane>(item->data(Qt::UserRole).toInt()) == navigation_->current;
        item->setSelected(current);
        if (current) sidebar_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    }
    // A pane the sidebar does not list (reached through the history) leaves no row selected.
    if (!entry(navigation_->current)) sidebar_->clearSelection();
}

void SettingsRoot::paintEvent(QPaintEvent*) {
    // The sidebar's ground runs the full height, under the title bar too.
    QPainter(this).fillRect(QRect(0, 0, kSidebarWidth, height()), QColor(226, 226, 230));
}

void SettingsRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    SettingsNavBridge::attach(navigation_);
}

} // namespace Kestrova::UI
