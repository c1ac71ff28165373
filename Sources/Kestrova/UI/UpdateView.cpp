/*
 * Shows an update cycle as an icon beside a body that is emptied and built anew each time the
 * model reports a change. The model's phase decides whether the body holds notes, a progress bar
 * and which buttons. The buttons call the model and do not touch the view; what the model then
 * reports comes back through the observation and leads to the next build.
 */
#include "Kestrova/UI/UpdateView.hpp"

#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace Kestrova::UI {

namespace {

using Phase = UpdateFramework::UpdateWindowModel::Phase;

// The share of the announced length received, as a bar.
class ProgressBar final : public QWidget {
  public:
    // The clamp keeps the bar inside its track when more arrives than was announced: 1200 of 1000
    // bytes is 1.2 and is drawn as full.
    ProgressBar(double fraction, QWidget* parent)
        : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)) {
        setFixedHeight(6);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF track(rect());
        painter.fillPath(Look::continuousRect(track, 3), Look::ink(Ink::primary, 0.1));
        // A track 300 wide at a fraction of 0.25 gets a filled part 75 wide.
        QRectF done(track.topLeft(), QSizeF(track.width() * fraction_, track.height()));
        if (fraction_ > 0) painter.fillPath(Look::continuousRect(done, 3), Look::ink(Ink::accent));
    }

  private:
    double fraction_;
};

// Makes a wrapping label owned by its parent. Without a weight the font is left to the text style,
// and the secondary ink is set on a copy of the label's palette so that its other colours stay.
QLabel* text(const std::string& value, TextStyle style, QWidget* parent, bool secondary = false,
             std::optional<FontWeight> weight = std::nullopt) {
    auto* label = new QLabel(Look::text(value), parent);
    label->setFont(Look::font(style, weight));
    label->setWordWrap(true);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
        label->setPalette(palette);
    }
    return label;
}

} // namespace

UpdateView::UpdateView(std::shared_ptr<UpdateFramework::UpdateWindowModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setFixedWidth(kWidth);
    auto* row = boxLayout<QHBoxLayout>(this, {20, 36, 20, 20}, 16);
    row->addWidget(new AppGlyph(64, this), 0, Qt::AlignTop);
    body_ = new QWidget(this);
    boxLayout<QVBoxLayout>(body_, {0, 0, 0, 0}, 8);
    row->addWidget(body_, 1);
    build();
    // The callback captures the view, so the token is kept as a member and let go with it. Being
    // declared after model_, it is released before the view's hold on the model.
    observation_ = model_->observe([this] { build(); });
}

void UpdateView::build() {
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    // takeAt gives up the layout item but not the widget in it, so each is disposed of separately.
    // The widget's deletion waits for the event loop because a build can be set off by a click on
    // one of these buttons, which must outlive its own signal. Hiding it at once keeps it from
    // showing over the new content meanwhile.
    while (auto* item = column->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Cleared before the rebuild so that a part this phase does not have reads as null and not as
    // a pointer to a widget about to be deleted.
    parts_ = {};
    auto& model = *model_;
    parts_.title = text(model.title(), TextStyle::headline, body_);
    column->addWidget(parts_.title);
    parts_.message = text(model.message(), TextStyle::body, body_, true);
    column->addWidget(parts_.message);

    if (model.phase == Phase::found && !model.found.item.notes.empty()) {
        auto* ground = new RoundedGround(Look::ink(Ink::groupedRow), Look::ink(Ink::primary, 0.09), 8, body_);
        auto* inside = boxLayout<QVBoxLayout>(ground, {10, 8, 10, 8}, 0);
        parts_.notes = text(model.found.item.notes, TextStyle::callout, ground);
        // Notes that look like markup are shown as written instead of being interpreted.
        parts_.notes->setTextFormat(Qt::PlainText);
        inside->addWidget(parts_.notes);
        column->addWidget(ground);
    }
    if (model.phase == Phase::downloading) {
        // An announced length of 0 leaves the bar empty and avoids a division by zero. The casts
        // keep the fraction: 3 of 12 gives 0.25, where whole numbers would give 0.
        double fraction = model.expected > 0
                              ? static_cast<double>(model.received) / static_cast<double>(model.expected)
                              : 0;
        parts_.progress = new ProgressBar(fraction, body_);
        column->addWidget(parts_.progress);
    }

    auto* buttons = new QWidget(body_);
    auto* line = boxLayout<QHBoxLayout>(buttons, {0, 8, 0, 0}, 8);
    line->addStretch();
    // The buttons do not keep the model alive, and a click after it has gone does nothing. The
    // strong pointer taken in each handler holds the model until the call returns, even if that
    // call closes the view.
    auto weak = std::weak_ptr<UpdateFramework::UpdateWindowModel>(model_);
    // In phases other than found and result the row is added without buttons.
    if (model.phase == Phase::found) {
        auto* later = new GlassButton("Later", Prominent::No, buttons);
        QObject::connect(later, &QPushButton::clicked, later, [weak] {
            if (auto open = weak.lock()) open->later();
        });
        auto* install = new GlassButton("Install", Prominent::Yes, buttons);
        QObject::connect(install, &QPushButton::clicked, install, [weak] {
            if (auto open = weak.lock()) open->install();
        });
        line->addWidget(later);
        line->addWidget(install);
        parts_.later = later;
        parts_.install = install;
    } else if (model.phase == Phase::result) {
        auto* done = new GlassButton("OK", Prominent::Yes, buttons);
        QObject::connect(done, &QPushButton::clicked, done, [weak] {
            if (auto open = weak.lock()) open->close();
        });
        line->addWidget(done);
        parts_.done = done;
    }
    column->addWidget(buttons);
    // Widgets added to a shown view stay hidden until shown; the old ones wait for deletion hidden.
    if (isVisible())
        for (int index = 0; index < column->count(); ++index)
            if (auto* widget = column->itemAt(index)->widget()) widget->show();
    // The new layout is settled before the view takes its size. The width is fixed, so only the
    // height follows the content.
    column->activate();
    adjustSize();
}

void UpdateView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Look::ink(Ink::window));
}

} // namespace Kestrova::UI
