/*
 * Shows two permission grants as rows in a card and swaps those rows out when a poll finds a
 * change. The constructor takes the first readings and calls build(), which makes the widgets from
 * three stored flags and records them in parts_. While the panel is shown, a timer on the main
 * queue calls refresh(), which rebuilds only if a flag differs. The restart button lies outside
 * the layout, so placeRestart() positions it by hand when it is made and on each resize.
 */
#include "Kestrova/UI/Onboarding/PermissionsStep.hpp"

#include "Kestrova/Onboarding/PermissionGuide.hpp"
#include "Kestrova/Onboarding/Restart.hpp"
#include "Kestrova/Services/Permissions.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Onboarding/StepPanelParts.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace Kestrova::UI {

namespace {

// Room above and below the card for the restart button, so the card stays centred in the step
// whether the button shows or not.
int restartRoom() {
    // Measured with a throwaway button, so its text and prominence must match the button made in
    // build() or the reserved room will be wrong.
    GlassButton probe("Restart Kestrova to apply", Prominent::Yes);
    // The button's centre is kRestartDrop below the card, so its lower edge is half a height
    // further: a 40 high button needs 52 + 20 = 72.
    return PermissionsPanel::kRestartDrop + probe.sizeHint().height() / 2;
}

} // namespace

PermissionsPanel::PermissionsPanel(QWidget* parent)
    : QWidget(parent), accessibility_(Permissions::accessibility()), input_(Permissions::inputMonitoring()),
      needsRestart_(Permissions::needsRestart()) {
    setFixedWidth(kWidth);
    // As tall as its content, centred in the step rather than stretched over it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    int room = restartRoom();
    outer->setContentsMargins(0, room, 0, room);
    auto* card = new StepParts::Card(16, this);
    parts_.card = card;
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    build();
}

PermissionsPanel::~PermissionsPanel() = default;

void PermissionsPanel::build() {
    // deleteLater() leaves the old widgets alive until control returns to the event loop, so they
    // are hidden first to keep them from showing beside their replacements.
    if (rows_) {
        rows_->hide();
        rows_->deleteLater();
    }
    if (parts_.restart) {
        parts_.restart->hide();
        parts_.restart->deleteLater();
    }
    auto* card = parts_.card;
    // Every pointer to a replaced widget becomes null here; only the card survives a rebuild.
    parts_ = {};
    parts_.card = card;
    rows_ = new QWidget(card);
    card->layout()->addWidget(rows_);
    auto* stack = new QVBoxLayout(rows_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    struct Row {
        const char* title;
        const char* description;
        bool granted;
        GrantedBadge** badge;
        GlassButton** grant;
        std::optional<PermissionGuide::Kind> first; // absent: the guide keeps its own order
    };
    // Filled afresh on each call because it copies the current flags; a static table would keep
    // the first ones.
    const Row rows[] = {
        {"Accessibility", "Reads text fields and finds clickable elements and scroll areas.", accessibility_,
         &parts_.accessibilityBadge, &parts_.grantAccessibility, std::nullopt},
        {"Input Monitoring", "Catches your shortcuts and keeps Normal mode keys away from the app.", input_,
         &parts_.inputBadge, &parts_.grantInput, PermissionGuide::Kind::inputMonitoring},
    };
    bool firstRow = true;
    for (auto& row : rows) {
        if (!firstRow) stack->addWidget(StepParts::divider(rows_));
        firstRow = false;
        auto* line = new QWidget(rows_);
        line->setMinimumHeight(72);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(18, 12, 18, 12);
        layout->setSpacing(14);
        auto* labels = new QVBoxLayout;
        labels->setSpacing(3);
        labels->addWidget(StepParts::text(row.title, 15, FontWeight::Semibold, 1, line));
        labels->addWidget(
            StepParts::wrapping(StepParts::text(row.description, 12, FontWeight::Regular, 0.5, line)));
        layout->addLayout(labels, 1);
        if (row.granted) {
            *row.badge = new GrantedBadge(true, line);
            layout->addWidget(*row.badge, 0, Qt::AlignVCenter);
        } else {
            *row.grant = new GlassButton("Grant…", Prominent::Yes, line);
            // The kind is captured by value, since the table is gone by the time of a click. The
            // button is also the context object, so the connection ends with it.
            QObject::connect(*row.grant, &QPushButton::clicked, *row.grant,
                             [first = row.first] { PermissionGuide::shared().begin(first); });
            layout->addWidget(*row.grant, 0, Qt::AlignVCenter);
        }
        stack->addWidget(line);
    }
    rows_->show();

    if (needsRestart_) {
        parts_.restart = new GlassButton("Restart Kestrova to apply", Prominent::Yes, this);
        QObject::connect(parts_.restart, &QPushButton::clicked, parts_.restart,
                         [] { restartToApplyPermissions(); });
        parts_.restart->show();
        placeRestart();
    }
}

void PermissionsPanel::placeRestart() {
    if (!parts_.restart) return;
    // Applies pending layout changes first; otherwise the card's geometry could predate the rows
    // just added.
    layout()->activate();
    auto size = parts_.restart->sizeHint();
    // QRect::bottom() is top + height - 1, hence the added one.
    auto cardBottom = parts_.card->geometry().bottom() + 1;
    parts_.restart->setGeometry((width() - size.width()) / 2, cardBottom + kRestartDrop - size.height() / 2,
                                size.width(), size.height());
}

void PermissionsPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRestart();
}

// Returning early when nothing changed matters: rebuilding on every tick would replace a button
// while it is being pressed.
void PermissionsPanel::refresh() {
    bool accessibility = Permissions::accessibility();
    // With the engine's tap running, no test tap is made.
    bool input = Permissions::listenPreflight() && (Permissions::engineRunning() || Permissions::tapWorks());
    bool needsRestart = Permissions::needsRestart();
    if (accessibility == accessibility_ && input == input_ && needsRestart == needsRestart_) return;
    accessibility_ = accessibility;
    input_ = input;
    needsRestart_ = needsRestart;
    build();
}

void PermissionsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (timer_) return;
    timer_ = Platform::Timer::repeating(Platform::Queue::main(), kRefreshInterval, kRefreshInterval,
                                        [panel = QPointer<PermissionsPanel>(this)] {
                                            // The guarded pointer is null once the panel is
                                            // destroyed, so a late tick does nothing.
                                            if (panel) panel->refresh();
                                        });
}

void PermissionsPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.reset();
}

} // namespace Kestrova::UI
