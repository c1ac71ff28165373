/*
 * Lays out the onboarding steps: a header, a page of two columns, and a row with Back, the dots,
 * Skip and Continue. Clicks go to the model, whose notification comes back to modelChanged; that
 * compares the model's step with shown_ and swaps the page when they differ. A swap takes a
 * picture of the old page, fills the two holders with new widgets, then starts PageFade, an
 * overlay that blends the picture into the live page. Dots and fade run on Timed values, redrawn
 * by a ticker until they settle.
 */
#include "Kestrova/UI/Onboarding/StepsView.hpp"

#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/OnboardingRoot.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Kestrova/UI/Onboarding/StepPages.hpp"
#include "Platform/Dispatch.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace Kestrova::UI {

// There is no default case, so a compiler can point out an enumerator added later; the return
// after the switch serves values outside the enumerators.
Curve curveOf(const Transition& transition) {
    switch (transition.curve) {
    case Transition::Curve::none:
    case Transition::Curve::linear:
        return Curve::linear;
    case Transition::Curve::easeIn: // the views have no ease-in of their own
    case Transition::Curve::easeInOut:
        return Curve::easeInOut;
    case Transition::Curve::easeOut:
        return Curve::easeOut;
    }
    return Curve::linear;
}

namespace {

// A transition that is not animated counts as 0 seconds, whatever length it carries.
double seconds(const Transition& transition) {
    return transition.animated() ? transition.seconds : 0;
}

} // namespace

// PlainButton ----------------------------------------------------------------------------------------

PlainButton::PlainButton(const QString& text, const QFont& font, QColor color, QWidget* parent)
    : QAbstractButton(parent), color_(color) {
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// Rounds up before adding 4 points each way, so the text is not cut: 57.3 by 16.2 becomes 62 by
// 21.
QSize PlainButton::sizeHint() const {
    QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 4,
            static_cast<int>(std::ceil(metrics.height())) + 4};
}

// Changes only the drawing. At 0 the button still holds its place and still takes clicks, so a
// caller that hides it this way must disable it too, as modelChanged does for Back.
void PlainButton::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void PlainButton::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor shown = color_;
    // The factors multiply: a colour at 0.6, full opacity and a pressed button give 0.42.
    shown.setAlphaF(static_cast<float>(color_.alphaF() * opacity_ * (isDown() ? 0.7 : 1)));
    painter.setPen(shown);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// StepDots -------------------------------------------------------------------------------------------

StepDots::StepDots(OnboardingStep current, QWidget* parent)
    : QWidget(parent), ticker_([this] { update(); },
                               [this] {
                                   // Checking the widths is enough: setCurrent starts each dot's
                                   // opacity at the same moment, with the same length and curve.
                                   auto now = Platform::Clock::now();
                                   for (auto& width : widths_)
                                       if (!width.settled(now)) return true;
                                   return false;
                               },
                               [this] { return isVisible(); }) {
    // One width and one opacity a step, in the order of OnboardingSteps::all; setCurrent relies on
    // the indexes matching.
    for (auto step : OnboardingSteps::all) {
        bool now = step == current;
        widths_.emplace_back(0, Curve::easeInOut, now ? kLong : kShort);
        opacities_.emplace_back(0, Curve::easeInOut, now ? 0.9 : 0.22);
    }
    setFixedSize(sizeHint());
}

// Room for one long dot and short ones for the rest: six steps make one long, five short and five
// gaps. During a change the dots share one curve, so what one loses another gains and the fixed
// size still holds.
QSize StepDots::sizeHint() const {
    double count = static_cast<double>(OnboardingSteps::all.size());
    return {static_cast<int>(std::ceil(kLong + (count - 1) * kShort + (count - 1) * kSpacing)),
            static_cast<int>(kHeight)};
}

void StepDots::setCurrent(OnboardingStep current, Transition transition) {
    auto now = Platform::Clock::now();
    for (size_t index = 0; index < widths_.size(); ++index) {
        bool isCurrent = OnboardingSteps::all[index] == current;
        // Starts from the width on show, so a step changed in the middle of a move does not make
        // the dots jump.
        widths_[index] = Timed(seconds(transition), curveOf(transition), widths_[index].value(now));
        widths_[index].retarget(isCurrent ? kLong : kShort, now);
        opacities_[index] = Timed(seconds(transition), curveOf(transition), opacities_[index].value(now));
        opacities_[index].retarget(isCurrent ? 0.9 : 0.22, now);
    }
    ticker_.kick();
    update();
}

std::vector<double> StepDots::widths() const {
    std::vector<double> now;
    for (auto& width : widths_)
        now.push_back(width.value(Platform::Clock::now()));
    return now;
}

std::vector<double> StepDots::opacities() const {
    std::vector<double> now;
    for (auto& opacity : opacities_)
        now.push_back(opacity.value(Platform::Clock::now()));
    return now;
}

void StepDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto now = Platform::Clock::now();
    // Centred, so the row keeps its middle while one dot widens and another narrows.
    double total = (static_cast<double>(widths_.size()) - 1) * kSpacing;
    for (auto& width : widths_)
        total += width.value(now);
    double x = (width() - total) / 2;
    for (size_t index = 0; index < widths_.size(); ++index) {
        double dot = widths_[index].value(now);
        painter.fillPath(Look::continuousRect(QRectF(x, 0, dot, kHeight), kHeight / 2),
                         OnboardingInk::white(opacities_[index].value(now)));
        x += dot + kSpacing;
    }
}

// PageFade -------------------------------------------------------------------------------------------

namespace {

// A page as it is drawn, without what lies beneath it, at `ratio` pixels a point.
QImage drawn(QWidget& page, double ratio) {
    // Sized in pixels: at ratio 2 a page of 400 by 300 points gives 800 by 600. Setting the ratio
    // on the image lets render() go on working in points.
    QImage image((QSizeF(page.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, and whatever the page leaves unpainted would show them.
    image.fill(Qt::transparent);
    page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Null while the widget stands outside an OnboardingRoot; start() then shows the new page without
// a fade.
const OnboardingRoot* rootOf(const QWidget& widget) {
    for (auto* parent = widget.parentWidget(); parent; parent = parent->parentWidget())
        if (auto* root = dynamic_cast<const OnboardingRoot*>(parent)) return root;
    return nullptr;
}

constexpr double kSnapshotRatio = 2; // as a Retina display draws

} // namespace

PageFade::PageFade(QWidget* page, QWidget* parent)
    : QWidget(parent), page_(page),
      ticker_([this] { update(); }, [this] { return fading(); }, [this] { return isVisible(); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents); // clicks reach the live page beneath
    hide();
}

void PageFade::start(QImage outgoing, const Transition& transition) {
    auto now = Platform::Clock::now();
    // With no animation, picture or root there is nothing to blend; finish() also ends a fade
    // still running.
    if (!transition.animated() || outgoing.isNull() || !rootOf(*this)) return finish();
    if (fading()) {
        // A change in the middle of a fade: what went is what was shown at that moment.
        QImage shown(outgoing_.size(), QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(outgoing_.devicePixelRatio());
        shown.fill(Qt::transparent);
        QPainter painter(&shown);
        // Needs the old outgoing_ and progress_, so this comes before both are replaced.
        // `outgoing` is the page that was coming in. Order and weights are those of paintEvent: at
        // 0.25, the older picture at 0.75, then the newer one over it at 0.25.
        double came = progress();
        painter.setOpacity(1 - came);
        painter.drawImage(0, 0, outgoing_);
        painter.setOpacity(came);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(outgoing_.deviceIndependentSize())), outgoing);
        // The painter must let go of the image before it is moved.
        painter.end();
        outgoing = std::move(shown);
    }
    outgoing_ = std::move(outgoing);
    progress_ = Timed(transition.seconds, curveOf(transition), 0);
    progress_.retarget(1, now);
    // Overlay and page are both children of StepsView, so the page's geometry fits as it is.
    setGeometry(page_->geometry());
    raise();
    show();
    ticker_.kick();
    update();
}

bool PageFade::fading() const {
    return !outgoing_.isNull() && !progress_.settled(Platform::Clock::now());
}

double PageFade::progress() const {
    return outgoing_.isNull() ? 1 : progress_.value(Platform::Clock::now());
}

void PageFade::finish() {
    outgoing_ = QImage();
    hide();
}

QImage PageFade::incoming(double ratio) const {
    return drawn(*page_, ratio);
}

void PageFade::paintEvent(QPaintEvent*) {
    if (!fading()) {
        // Done: the live page beneath shows as it is (hidden on the next turn, not inside a paint).
        QPointer<PageFade> self(this);
        // The QPointer covers an overlay deleted before the queue gets here; the second fading()
        // check covers a new fade begun in the meantime, which finish() would cut off.
        Platform::Queue::main()->async([self] {
            if (self && !self->fading()) self->finish();
        });
        return;
    }
    auto* root = rootOf(*this);
    if (!root) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The ground the page stands on, in the root's own tiling, so the live page beneath is covered.
    QPoint origin = mapTo(root, QPoint(0, 0));
    painter.save();
    // Shifts to the root's coordinates, so the ground lines up with what the root itself paints:
    // for an overlay at (0, 60), the root's point (0, 60) lands on the overlay's (0, 0).
    painter.translate(-origin);
    painter.setClipRect(QRect(origin, size()));
    root->paintGround(painter, QRect(QPoint(0, 0), QPoint(origin.x() + width(), origin.y() + height())));
    painter.restore();
    double came = progress();
    double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QRectF whole(QPointF(0, 0), QSizeF(size()));
    painter.setOpacity(1 - came);
    painter.drawImage(whole, outgoing_);
    painter.setOpacity(came);
    // Rendered anew on each paint, so changes in the live page show during the fade.
    painter.drawImage(whole, incoming(std::max(ratio, 1.0)));
}

// StepsView ------------------------------------------------------------------------------------------

StepsView::StepsView(std::shared_ptr<OnboardingModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), shown_(model_->step()) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(kMargin, 34, kMargin, 0);
    parts_.header = new QLabel(this);
    parts_.header->setTextFormat(Qt::PlainText);
    QFont headerFont = Look::font(Font{13, FontWeight::Semibold});
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    parts_.header->setFont(headerFont);
    QPalette palette = parts_.header->palette();
    palette.setColor(QPalette::WindowText, OnboardingInk::white(0.5));
    parts_.header->setPalette(palette);
    headerRow->addWidget(parts_.header);
    headerRow->addStretch(1);
    column->addLayout(headerRow);

    auto* page = new QWidget(this);
    parts_.page = page;
    content_ = new QHBoxLayout(page);
    content_->setContentsMargins(kMargin, 40, kMargin, 0);
    content_->setSpacing(kColumnSpacing);
    leftHolder_ = new QWidget(page);
    leftHolder_->setFixedWidth(kLeftWidth);
    // The constructor installs the layout on the holder. showPage casts it back to QVBoxLayout, so
    // the type has to stay the same.
    new QVBoxLayout(leftHolder_);
    leftHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    rightHolder_ = new QWidget(page);
    new QVBoxLayout(rightHolder_);
    rightHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    // Centred by stretches inside the column, so wrapped text gets the height its width needs.
    content_->addWidget(leftHolder_);
    content_->addWidget(rightHolder_, 1);
    column->addWidget(page, 1);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(kMargin, 26, kMargin, 26);
    navigation->setSpacing(0);
    parts_.back = new PlainButton("Back", Look::font(TextStyle::body), OnboardingInk::white(0.6), this);
    navigation->addWidget(parts_.back, 0, Qt::AlignVCenter);
    navigation->addStretch(1);
    parts_.dots = new StepDots(shown_, this);
    navigation->addWidget(parts_.dots, 0, Qt::AlignVCenter);
    navigation->addStretch(1);
    parts_.skip = new PlainButton("Skip onboarding", Look::font(Font{13}), OnboardingInk::white(0.45), this);
    navigation->addWidget(parts_.skip, 0, Qt::AlignVCenter);
    navigation->addSpacing(10);
    parts_.next = new GlassButton("Continue", Prominent::Yes, this);
    parts_.next->setFont(Look::font(TextStyle::body, FontWeight::Semibold));
    parts_.next->setMinimumHeight(30); // the large control size
    parts_.next->setFocusPolicy(Qt::NoFocus);
    navigation->addWidget(parts_.next, 0, Qt::AlignVCenter);
    column->addLayout(navigation);

    connect(parts_.back, &QAbstractButton::clicked, this, [this] { model_->back(); });
    connect(parts_.skip, &QAbstractButton::clicked, this, [this] { model_->skipTests(); });
    connect(parts_.next, &QAbstractButton::clicked, this, [this] { continueClicked(); });

    parts_.fade = new PageFade(page, this);

    token_ = model_->observe([this] { modelChanged(); });
    // shown_ already holds the current step, so modelChanged would see no change and build
    // nothing; the first page has to be made here. The fade must exist by now, as showPage uses
    // it.
    showPage(Transition::none());
    modelChanged();
}

// The overlay belongs to no layout, so while it is visible it has to be moved along with the page
// by hand.
void StepsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (parts_.fade && parts_.fade->isVisible()) parts_.fade->setGeometry(parts_.page->geometry());
}

StepsView::~StepsView() {
    model_->removeObserver(token_);
}

bool StepsView::isTest() const {
    return OnboardingSteps::isDemo(model_->step());
}

// Takes the same path as a mouse click, by way of the clicked signal, and does nothing while the
// button is disabled.
void StepsView::pressContinue() {
    if (parts_.next->isEnabled()) parts_.next->click();
}

void StepsView::continueClicked() {
    if (model_->step() != OnboardingStep::ready) {
        model_->next();
        return;
    }
    // A copy: finishing releases the model that holds the action, and this view with it.
    auto finish = model_->onFinish;
    // This view may be gone once finish() returns, so no member may be touched after it.
    if (finish) finish();
}

void StepsView::modelChanged() {
    if (model_->step() != shown_) {
        // Set before showPage, which picks the page by shown_. Notifications that leave the step
        // alone skip the swap and only refresh the labels and buttons below.
        shown_ = model_->step();
        parts_.dots->setCurrent(shown_, model_->step.transition());
        showPage(model_->step.transition());
    }
    bool demo = isTest();
    parts_.header->setText(demo ? "ONBOARDING" : "SETTING UP");
    bool first = shown_ == OnboardingStep::click;
    parts_.back->setEnabled(!first);
    // Back keeps its width while invisible, so its return does not push the dots aside; Skip is
    // really hidden and gives up its room.
    parts_.back->setOpacity(first ? 0 : 1);
    parts_.skip->setVisible(demo);
    parts_.next->setText(shown_ == OnboardingStep::ready ? "Start using Kestrova" : "Continue");
}

void StepsView::showPage(const Transition& transition) {
    // The page that goes, as it stands, for the fade.
    QImage outgoing;
    // The picture has to be taken before the holders are emptied. A hidden or empty page leaves
    // the image null, which start() treats as no fade.
    if (transition.animated() && isVisible() && !parts_.page->size().isEmpty())
        outgoing = drawn(*parts_.page, kSnapshotRatio);
    // takeAt hands over the layout item but does not delete its widget, so the two are disposed of
    // separately. The widget is hidden at once because it lives on until the event loop deletes
    // it; a stretch has no widget, so only its item goes.
    for (auto* holder : {leftHolder_, rightHolder_})
        while (auto* item = holder->layout()->takeAt(0)) {
            if (auto* widget = item->widget()) {
                widget->hide();
                widget->deleteLater(); // a page's own click may be what changed the step
            }
            delete item;
        }
    auto& page = stepPage(shown_);
    parts_.left = page.left ? page.left(model_, leftHolder_) : nullptr;
    parts_.right = page.right ? page.right(model_, rightHolder_) : nullptr;
    auto place = [](QWidget* holder, QWidget* page) {
        auto* column = static_cast<QVBoxLayout*>(holder->layout());
        column->addStretch(1);
        if (page) column->addWidget(page);
        column->addStretch(1);
    };
    place(leftHolder_, parts_.left);
    place(rightHolder_, parts_.right);
    // The page that came stands laid out before the first frame of the fade draws it.
    if (auto* layout = parts_.page->layout()) layout->activate();
    parts_.fade->start(std::move(outgoing), transition);
}

} // namespace Kestrova::UI
