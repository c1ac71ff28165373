/*
 * Paints an animated miniature menu bar with an arrow, and holds a card about the Safari
 * extension. ReadyArt owns the pulse, starts it when first shown and asks for repaints through its
 * ticker; the bar and the arrow keep no animation state and read scale, opacity and offset from it
 * as they paint. The card works apart from the pulse: while it is shown, its timer has
 * SafariBridge refresh, and the answer passes through setState(), which swaps the control only if
 * the state differs.
 */
#include "Kestrova/UI/Onboarding/ReadyStep.hpp"

#include "Kestrova/Indicator/MenuBarIcon.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/StepPanelParts.hpp"
#include "Kestrova/UI/Render.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <string_view>

namespace Kestrova::UI {

namespace {

QColor white(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

// The idle glyph as a template: its shape alone, in the strip's tint.
QImage templateGlyph(const QColor& tint) {
    auto image = Render::menuBarIcon(MenuBarIcon::image(15, std::nullopt));
    QPainter painter(&image);
    // SourceIn keeps the glyph's coverage and takes the fill's colour: with a tint of 0.9 opacity,
    // a solid pixel ends at 0.9, a half covered one at 0.45, and an empty one stays empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

// A menu bar in miniature: the system's first menus at the left, the status items at the right,
// the program's among them over the breathing ring.
class MockMenuBar final : public QWidget {
  public:
    // ReadyArt passes itself in while it is still being constructed, so the reference is only
    // stored here and first read when painting.
    explicit MockMenuBar(const ReadyArt& art, QWidget* parent) : QWidget(parent), art_(art) {
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape(rect());
        painter.fillPath(Look::continuousRect(shape, 12), white(0.08));
        Look::strokeInside(painter, shape, 12, white(0.10));

        auto tint = white(0.9);
        constexpr double padding = 16, spacing = 14;
        double middle = height() / 2.0;
        struct Item {
            std::string_view text;
            bool isSymbol;
            double size;
            FontWeight weight;
        };
        // Draws one item and returns its width, so the caller can move on to the next. With
        // fromRight, x is the item's right edge: x = 488 and a width of 30 put the text at 458. A
        // symbol without a glyph becomes an empty string of zero width, leaving just the spacing.
        auto draw = [&](const Item& item, double x, bool fromRight) {
            QFont font = item.isSymbol ? Look::Symbols::font(item.size, item.weight)
                                       : Look::font(Font{item.size, item.weight});
            QString shown =
                item.isSymbol ? Look::Symbols::glyph(item.text).value_or(QString()) : Look::text(item.text);
            QFontMetricsF metrics(font);
            double width = metrics.horizontalAdvance(shown);
            double left = fromRight ? x - width : x;
            painter.setFont(font);
            painter.setPen(tint);
            painter.drawText(QRectF(left, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
            return width;
        };
        const Item leading[] = {{"applelogo", true, 13, FontWeight::Semibold},
                                {"Finder", false, 13, FontWeight::Bold},
                                {"File", false, 13, FontWeight::Regular},
                                {"Edit", false, 13, FontWeight::Regular}};
        double x = padding;
        for (auto& item : leading)
            x += draw(item, x, false) + spacing;

        // From the right: the clock, the glyph over its ring, the battery, the network.
        double right = width() - padding;
        // From here `right` is the right edge of the next item and moves leftwards. In a bar 504
        // wide it starts at 488; a clock 30 wide then leaves 488 - 44 = 444 for the glyph.
        right -= draw({"9:41", false, 13, FontWeight::Regular}, right, true) + spacing;
        auto glyph = templateGlyph(tint);
        // The image is measured in pixels, so dividing by the render scale gives the size in the
        // painter's units.
        QSizeF glyphSize(glyph.width() / Render::kScale, glyph.height() / Render::kScale);
        double ringSide = 34;
        double slot = std::max(glyphSize.width(), 1.0);
        QPointF centre(right - slot / 2, middle);
        // Scaling works about the origin, so the origin is moved to the glyph's centre first;
        // otherwise the ring would drift as it grows. It goes from 34 across at rest to 42.5 at
        // full pulse. The restore comes before the glyph is drawn, which keeps the glyph at a
        // constant size.
        painter.save();
        painter.translate(centre);
        painter.scale(art_.ringScale(), art_.ringScale());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::ink(Ink::accent, art_.ringOpacity()));
        painter.drawEllipse(QRectF(-ringSide / 2, -ringSide / 2, ringSide, ringSide));
        painter.restore();
        painter.drawImage(QRectF(centre.x() - glyphSize.width() / 2, centre.y() - glyphSize.height() / 2,
                                 glyphSize.width(), glyphSize.height()),
                          glyph);
        // Only the glyph's width is used up, not the ring's, so the neighbours stay still while
        // the ring breathes.
        right -= slot + spacing;
        right -= draw({"battery.75percent", true, 13, FontWeight::Regular}, right, true) + spacing;
        draw({"wifi", true, 12, FontWeight::Regular}, right, true);
    }

  private:
    const ReadyArt& art_;
};

// The arrow pointing up at the glyph, 140 pt right of the centre, bobbing with the pulse.
class BobbingArrow final : public QWidget {
  public:
    explicit BobbingArrow(const ReadyArt& art, QWidget* parent) : QWidget(parent), art_(art) {
        setFixedHeight(26);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(Look::Symbols::font(16, FontWeight::Semibold));
        painter.setPen(Look::ink(Ink::accent));
        // In a widget 504 wide the box runs from 379 to 405. The 140 is fixed rather than taken
        // from MockMenuBar, so changing the items, sizes or spacing there moves the glyph without
        // moving this arrow. The offset shifts the whole box, from 3 down at rest to 3 up at full
        // pulse.
        QRectF box(width() / 2.0 + 140 - 13, art_.arrowOffset(), 26, height());
        painter.drawText(box, Qt::AlignCenter, Look::Symbols::glyph("arrow.up").value_or(QString()));
    }

  private:
    const ReadyArt& art_;
};

} // namespace

// Starts from the state the bridge already holds; a fresh one is asked for only by the timer, once
// the card is shown. The row layout must be installed before buildControl(), which adds to it.
SafariOnboardingCard::SafariOnboardingCard(QWidget* parent)
    : QWidget(parent), state_(SafariBridge::shared().extensionState()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(StepParts::symbol("safari.fill", 26, std::nullopt, Look::color(SystemColors::cyan), this));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(StepParts::text("Also in Safari web pages", 14, FontWeight::Semibold, 1, this));
    lines->addWidget(
        StepParts::wrapping(StepParts::text("Optional: link hints, scrolling, tabs and find with Vim keys.",
                                            12, FontWeight::Regular, 0.55, this)));
    row->addLayout(lines, 1);
    buildControl();
}

SafariOnboardingCard::~SafariOnboardingCard() = default;

void SafariOnboardingCard::buildControl() {
    if (control_) {
        control_->hide();
        control_->deleteLater();
    }
    // Both are cleared before the branch, so exactly one is set afterwards and neither points to
    // the control being deleted.
    turnOn_ = nullptr;
    onInSafari_ = nullptr;
    // Any state other than enabled gets the button.
    if (state_.state == SafariBridge::ExtensionState::Case::enabled) {
        auto* on = new QWidget(this);
        auto* layout = new QHBoxLayout(on);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        auto green = Look::color(SystemColors::green);
        layout->addWidget(StepParts::symbol("checkmark.circle.fill", 14, std::nullopt, green, on));
        auto* words = StepParts::text("On in Safari", Look::textStyle(TextStyle::callout).size,
                                      FontWeight::Medium, 1, on);
        QPalette palette = words->palette();
        palette.setColor(QPalette::WindowText, green);
        words->setPalette(palette);
        layout->addWidget(words);
        onInSafari_ = on;
        control_ = on;
    } else {
        turnOn_ = new GlassButton("Turn On in Safari…", Prominent::No, this);
        QObject::connect(turnOn_, &QPushButton::clicked, turnOn_, [] {
            // On at once, before the user acts in Safari: the card never reads it back.
            Prefs::shared().set(Settings::safariEnabled, true);
            SafariBridge::shared().openSafariExtensionSettings();
        });
        control_ = turnOn_;
    }
    // layout() returns a plain QLayout, whose addWidget() takes no stretch or alignment. The cast
    // relies on the constructor having installed a QHBoxLayout.
    static_cast<QHBoxLayout*>(layout())->addWidget(control_, 0, Qt::AlignVCenter);
    control_->show();
}

// An equal state returns early, so a poll does not replace the button under the pointer. The new
// state is stored before the rebuild because buildControl() reads it from the member.
void SafariOnboardingCard::setState(SafariBridge::ExtensionState state) {
    if (state == state_) return;
    state_ = std::move(state);
    buildControl();
}

void SafariOnboardingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    StepParts::paintCard(painter, QRectF(rect()), 14);
}

void SafariOnboardingCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (timer_) return;
    timer_ = Platform::Timer::repeating(Platform::Queue::main(), kRefreshInterval, kRefreshInterval,
                                        [card = QPointer<SafariOnboardingCard>(this)] {
                                            if (!card) return;
                                            // The answer can come after the card is gone.
                                            SafariBridge::shared().refreshExtensionState([card] {
                                                if (card)
                                                    card->setState(SafariBridge::shared().extensionState());
                                            });
                                        });
}

// Ends the polling but not a refresh already asked for; its answer can still update the card while
// it is hidden.
void SafariOnboardingCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.reset();
}

// The ticker gets three callbacks: one asks for a repaint, one tells whether the pulse has begun,
// one whether the artwork is visible. Updating the artwork also repaints the bar and the arrow,
// which are children within its area.
ReadyArt::ReadyArt(QWidget* parent)
    : QWidget(parent),
      ticker_([this] { update(); }, [this] { return pulse_.has_value(); }, [this] { return isVisible(); }) {
    setFixedWidth(kWidth);
    // As tall as its content, centred in the step rather than stretched over it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(22);
    stack->addWidget(new MockMenuBar(*this, this));
    auto* caption = new QVBoxLayout;
    caption->setSpacing(6);
    caption->addWidget(new BobbingArrow(*this, this));
    auto* title = StepParts::text("This is Kestrova in your menu bar", 15, FontWeight::Semibold, 1, this);
    title->setAlignment(Qt::AlignHCenter);
    caption->addWidget(title);
    auto* subtitle = StepParts::text("Click it for Settings, or use your shortcuts anywhere.", 13,
                                     FontWeight::Regular, 0.6, this);
    subtitle->setAlignment(Qt::AlignHCenter);
    caption->addWidget(subtitle);
    stack->addLayout(caption);
    card_ = new SafariOnboardingCard(this);
    stack->addWidget(card_);
}

ReadyArt::~ReadyArt() = default;

// Reads the clock on each call, so the values follow real time, not a count of frames. Before the
// first show it gives 0: scale 1, opacity 0.10, arrow 3 down. At 1 they are 1.25, 0.35 and 3 up.
double ReadyArt::pulse() const {
    return pulse_ ? pulse_->value(Platform::Clock::now()) : 0;
}

// The onboarding window is dark whatever the system's appearance: its glass is a clear one over
// the dark ground, its material the dark material.
void ReadyArt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(rect());
    // The look is asked for on each paint, so a change shows at the next repaint.
    if (currentLook() == GlassLook::Glass) {
        paintGlass(painter, shape, 24, GlassLook::Glass, QColor::fromRgbF(1, 1, 1, 0.09f));
        return;
    }
    painter.fillPath(Look::continuousRect(shape, 24), QColor(44, 44, 48, 225));
    Look::strokeInside(painter, shape, 24, white(0.08), 0.6);
}

void ReadyArt::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set before the kick, since one of the ticker's callbacks reports whether a pulse exists. A
    // later show keeps the first start time, so the motion picks up where the clock puts it
    // instead of starting over.
    if (!pulse_)
        pulse_.emplace(kPulseSeconds, Curve::easeInOut, 0, 1, Repeating::Reverses::Yes,
                       Platform::Clock::now());
    ticker_.kick();
}

// Stops the repaints only; pulse_ stays set, and the next show event kicks the ticker again.
void ReadyArt::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_.stop();
}

} // namespace Kestrova::UI
