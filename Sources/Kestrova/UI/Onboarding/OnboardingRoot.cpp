/*
 * Paints the onboarding window's root and takes it from an opening movie to the steps. In the
 * video phase a movie view and a skip button cover the ground; the movie's end and a click both go
 * to endVideo(), which only changes the model's phase. The model's notice then builds the steps
 * beneath the movie, and a timed value read by fade() takes the movie's opacity down until its
 * view is dropped. Started in another phase, the root builds the steps at once, without a fade.
 */
#include "Kestrova/UI/Onboarding/OnboardingRoot.hpp"

#include "Kestrova/Onboarding/OnboardingController.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/Grain.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Dispatch.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace Kestrova::UI {

namespace {

// "Skip": white text on a glass capsule at the window's lower right.
class SkipButton final : public QAbstractButton {
  public:
    explicit SkipButton(QWidget* parent) : QAbstractButton(parent), look_(currentLook()) {
        setText("Skip");
        setFont(Look::font(TextStyle::body));
        // A click takes no keyboard focus from the root view, whose keyPressEvent() handles
        // Return.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        resize(sizeHint());
    }
    QSize sizeHint() const override {
        QFontMetricsF metrics(font());
        // Rounded up so that a fraction of a pixel is not cut off: text 30.2 wide gives 30.2 + 28
        // = 58.2, so 59.
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * 14)),
                static_cast<int>(std::ceil(metrics.height() + 2 * 7))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape(rect());
        paintGlass(painter, shape, shape.height() / 2, look_);
        painter.setFont(font());
        painter.setPen(OnboardingInk::white(isDown() ? 0.4 : 0.55));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    GlassLook look_;
};

} // namespace

// IntroVideo -----------------------------------------------------------------------------------------

IntroVideo::IntroVideo(std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent), onEnd_(std::move(onEnd)) {
    // The callbacks below can come due after this view is deleted; the guarded pointer then reads
    // null and they do nothing.
    QPointer<IntroVideo> self(this);
    if (auto path = Platform::Bundle::main().resource(kResource, kExtension))
        player_ = Platform::MoviePlayer::open(*path);
    // Ending is queued, not called here: this constructor runs inside OnboardingRoot's, before
    // that one observes the model, so a phase change made now would go unnoticed.
    if (!player_) {
        // Nothing to play: straight on to the steps, once this turn has shown the window.
        Platform::Queue::main()->async([self] {
            if (self) self->ended();
        });
        return;
    }
    player_->onEnd([self] {
        if (self) self->ended();
    });
    Platform::Queue::main()->asyncAfter(Platform::seconds(kPlaybackDelay), [self] {
        if (!self || !self->player_) return;
        self->player_->play();
        self->update();
    });
}

IntroVideo::~IntroVideo() {
    if (!player_) return;
    // Cleared before stop(), so that stopping can't call back into a view being destroyed.
    player_->onEnd(nullptr);
    player_->stop();
}

void IntroVideo::ended() {
    if (ended_) return;
    // Set before the callback runs, so a second or nested end does nothing and onEnd_ runs at most
    // once.
    ended_ = true;
    auto onEnd = onEnd_; // ending may take this view away
    if (onEnd) onEnd();
}

void IntroVideo::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void IntroVideo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    // Black shows until the first frame arrives, and around nothing after that; it fades with the
    // movie, as the opacity is already set.
    painter.fillRect(rect(), Qt::black);
    if (!player_) return;
    auto frame = player_->currentFrame();
    if (frame.empty()) return;
    // QImage wraps these pixels without copying them, so frame has to stay in scope until
    // drawImage() is done.
    QImage image(frame.rgba.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGBA8888);
    // Fills the view, cropped, keeping the movie's shape.
    double scale =
        std::max(width() / static_cast<double>(frame.width), height() / static_cast<double>(frame.height));
    // A 1920 by 1080 frame in a 960 by 600 view: the scale is the larger of 0.5 and 0.556, the
    // frame is shown about 1067 by 600, and its left edge lies at about -53, cropping both sides
    // equally.
    QSizeF shown(frame.width * scale, frame.height * scale);
    QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

// OnboardingRoot -------------------------------------------------------------------------------------

OnboardingRoot::OnboardingRoot(std::shared_ptr<OnboardingModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)),
      ticker_([this] { fade(); }, [this] { return !phaseFade_.settled(Platform::Clock::now()); },
              [this] { return isVisible(); }) {
    setMinimumSize(static_cast<int>(OnboardingController::kContentSize.width),
                   static_cast<int>(OnboardingController::kContentSize.height));
    resize(minimumSize());
    setFocusPolicy(Qt::StrongFocus);
    // Dark on every system: its controls, caps and glass draw as the dark appearance has them.
    Look::setAppearance(*this, true);
    if (model_->phase() == OnboardingModel::Phase::video) {
        QPointer<OnboardingRoot> self(this);
        video_ = new IntroVideo(
            [self] {
                if (self) self->endVideo();
            },
            this);
        skip_ = new SkipButton(this);
        connect(skip_, &QAbstractButton::clicked, this, [this] { endVideo(); });
    } else {
        showSteps(Transition::none());
    }
    token_ = model_->observe([this] { modelChanged(); });
    // The size was set before the children existed, so they are placed by hand here.
    resizeEvent(nullptr);
}

OnboardingRoot::~OnboardingRoot() {
    // The observer holds a bare this, so it must not outlive the view.
    model_->removeObserver(token_);
}

void OnboardingRoot::endVideo() {
    // A click and the movie's end can both arrive; the later one finds the phase changed and stops
    // here.
    if (model_->phase() != OnboardingModel::Phase::video) return;
    model_->phase.set(OnboardingModel::Phase::steps, Transition::easeInOut(kPhaseFade));
}

void OnboardingRoot::modelChanged() {
    // Other model changes land here too; the check on steps_ keeps the steps from being built
    // twice.
    if (model_->phase() == OnboardingModel::Phase::steps && !steps_) showSteps(model_->phase.transition());
}

void OnboardingRoot::showSteps(Transition transition) {
    steps_ = new StepsView(model_, this);
    // The movie fades out over the steps, which stand beneath it from the start.
    double seconds = transition.animated() ? transition.seconds : 0;
    phaseFade_ = Timed(seconds, curveOf(transition), 0);
    phaseFade_.retarget(1, Platform::Clock::now());
    resizeEvent(nullptr);
    steps_->show();
    // The steps, made last, would otherwise cover the movie and hide its fade.
    if (video_) video_->raise();
    if (skip_) skip_->hide();
    fade();
    ticker_.kick();
}

void OnboardingRoot::fade() {
    double shown = phaseFade_.value(Platform::Clock::now());
    if (video_) video_->setOpacity(1 - shown);
    // Faded out: the movie stops, and its end notice goes with its view.
    if (video_ && shown >= 1) {
        video_->hide();
        // Deletion waits for the event loop, since this call may have begun in the movie view's
        // own ended(). The null pointer makes later fades and resizes pass it by.
        video_->deleteLater();
        video_ = nullptr;
    }
    update();
}

void OnboardingRoot::resizeEvent(QResizeEvent*) {
    if (video_) video_->setGeometry(rect());
    if (steps_) steps_->setGeometry(rect());
    if (skip_) {
        auto size = skip_->sizeHint();
        // Keeps 24 from the right and bottom edges: in a 960 wide view, a 59 wide button starts at
        // 877.
        skip_->setGeometry(width() - 24 - size.width(), height() - 24 - size.height(), size.width(),
                           size.height());
        skip_->raise();
    }
}

void OnboardingRoot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGround(painter, rect());
}

void OnboardingRoot::paintGround(QPainter& painter, const QRect& area) const {
    // Saved so that the grain's opacity doesn't leak into what the caller paints next.
    painter.save();
    painter.fillRect(area, Look::color(OnboardingController::background));
    painter.setOpacity(kGrainOpacity);
    // Tiled from this view's corner, so any part of the ground matches the whole.
    painter.drawTiledPixmap(QRect(QPoint(0, 0), area.bottomRight() + QPoint(1, 1)),
                            QPixmap::fromImage(Grain::image()));
    painter.restore();
}

void OnboardingRoot::keyPressEvent(QKeyEvent* event) {
    bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is left out of the mask, so the keypad's Enter counts as plain.
    bool plain = !(event->modifiers() &
                   (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (isReturn && plain && steps_ && model_->phase() == OnboardingModel::Phase::steps) {
        steps_->pressContinue();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace Kestrova::UI
