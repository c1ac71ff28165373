/*
 * Lays two sample chips over a title inside one button and paints the ground and the selection
 * edge behind them. The chips take their look from the static style function, at construction and
 * again through restyle when the defaults change. A click only runs the action; the selection
 * changes when setSelected is called, which refreshes the title, the painting and the
 * accessibility state together.
 */
#include "Kestrova/UI/ThemeTile.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Kestrova::UI {

namespace {

constexpr double kPadding = 8, kSpacing = 8, kChipSpacing = 6, kSampleRadius = 10;

// The dark ground the sample labels stand on.
class SampleGround final : public QWidget {
  public:
    explicit SampleGround(QWidget* parent) : QWidget(parent) {
        setFixedHeight(static_cast<int>(ThemeTile::kSampleHeight));
        // Mouse events go past the ground and the chips in it to the tile, so a click on a sample
        // is a click on the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Look::continuousRect(QRectF(rect()), kSampleRadius),
                         QColor::fromRgbF(0, 0, 0, 0.35f));
    }
};

// Adds the selected state, which a plain button does not report, and names the tile by its title
// label. The casts hold because the constructor accepts nothing but a ThemeTile.
class ThemeTileAccessible final : public QAccessibleWidget {
  public:
    explicit ThemeTileAccessible(ThemeTile* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
    QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<ThemeTile*>(widget())->selected();
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<ThemeTile*>(widget())->titleLabel()->text();
        return QAccessibleWidget::text(kind);
    }
};

// Qt may ask an installed factory about any object; null for one that is not a tile leaves it to
// the other factories.
QAccessibleInterface* themeTileAccessible(const QString&, QObject* object) {
    if (auto* tile = dynamic_cast<ThemeTile*>(object)) return new ThemeTileAccessible(tile);
    return nullptr;
}

} // namespace

// Each custom colour falls back on its own when it is not set, so a partly filled custom theme
// still gives a whole style.
LabelStyle ThemeTile::style(std::string_view id) {
    auto& prefs = Prefs::shared();
    if (id == "custom")
        return {prefs[Settings::labelTextColor].value_or("#000000"),
                prefs[Settings::labelBackgroundColor].value_or("#FFDB33"),
                prefs[Settings::labelBorderColor].value_or("#000000"),
                0.55,
                4,
                0.97};
    return LabelStyle::resolve(id, prefs);
}

ThemeTile::ThemeTile(std::string id, std::string title, bool selected, std::function<void()> action,
                     QWidget* parent)
    : QAbstractButton(parent), id_(std::move(id)), selected_(selected), look_(currentLook()) {
    // A static local is initialised once, so the first tile installs the factory for the whole
    // process and later tiles skip it.
    static const bool factory = [] {
        QAccessible::installFactory(themeTileAccessible);
        return true;
    }();
    (void)factory;
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(Look::text(title));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* column = boxLayout<QVBoxLayout>(this, {int(kPadding), int(kPadding), int(kPadding), int(kPadding)},
                                          int(kSpacing));
    sample_ = new SampleGround(this);
    auto* chips = boxLayout<QHBoxLayout>(sample_, {0, 0, 0, 0}, int(kChipSpacing));
    chips->addStretch();
    auto current = style();
    // One sample is given a typed value of 1 and the other 0, so the tile shows both looks of a
    // label.
    for (auto [text, typed] : {std::pair{"SA", 1}, std::pair{"DF", 0}}) {
        auto* chip = new LabelChip(text, current, kSampleFontSize, typed, sample_);
        // The fixed size takes effect at once, which lets sizeHint() add up the chips' widths
        // before any layout has run.
        chip->setFixedSize(chip->sizeHint());
        chips->addWidget(chip, 0, Qt::AlignVCenter);
        chips_.push_back(chip);
    }
    chips->addStretch();
    column->addWidget(sample_);

    title_ = new QLabel(Look::text(title), this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title_);
    styleTitle();

    QObject::connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    // Whoever writes the custom colours (a picker, the reset, another window), the sample follows.
    followDefaults(this, [this] { restyle(); });
}

void ThemeTile::setSelected(bool selected) {
    // Setting the same value again stops here, so assistive tools hear of real changes only.
    if (selected == selected_) return;
    selected_ = selected;
    styleTitle();
    update();
    QAccessible::State changed;
    // The flag says which part of the state changed, not its new value. The new value is read
    // through state(), so selected_ has to be set before the event is sent.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ThemeTile::restyle() {
    auto current = style();
    for (auto* chip : chips_)
        chip->setStyle(current);
}

void ThemeTile::styleTitle() {
    title_->setFont(Look::font(TextStyle::callout, selected_ ? FontWeight::Semibold : FontWeight::Regular));
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, Look::ink(selected_ ? Ink::primary : Ink::secondary));
    title_->setPalette(palette);
}

// The height is two paddings of 8, the sample's 62 and a spacing of 8, 86 in all, plus the title.
// The width is the chips plus 38: one chip gap of 6, the paddings of 16 and 16 to spare, so two
// chips of 30 give 98. The gap is counted once, which fits two chips; a third would need another.
QSize ThemeTile::sizeHint() const {
    int height = int(2 * kPadding + kSampleHeight + kSpacing) + title_->sizeHint().height();
    int chipsWidth = 0;
    for (auto* chip : chips_)
        chipsWidth += chip->width();
    return {chipsWidth + int(kChipSpacing + 2 * kPadding + 16), height};
}

QSize ThemeTile::minimumSizeHint() const {
    return sizeHint();
}

void ThemeTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(rect());
    auto accent = Look::ink(Ink::accent);
    // Only the glass look carries the accent tint and the pressed state. On the material look the
    // ground stays the same, and a selected tile is told by its edge and its title.
    if (look_ == GlassLook::Glass)
        paintGlass(painter, shape, kRadius, GlassLook::Glass,
                   selected_ ? std::optional<QColor>(Look::ink(Ink::accent, kTint)) : std::nullopt,
                   Interactive::Yes, isDown());
    else
        paintGlass(painter, shape, kRadius, GlassLook::Material);
    // Drawn last so that the ground does not cover the edge.
    if (selected_) Look::strokeInside(painter, shape, kRadius, accent, kBorder);
}

} // namespace Kestrova::UI
