#include "Kestrova/UI/QtToolkit.hpp"
#include "Kestrova/UI/TestHostWindow.hpp"

#include "Kestrova/Indicator/EscTip.hpp"
#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/Indicator/Overlay.hpp"
#include "Kestrova/Indicator/Panel.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Kestrova/UI/EscTipView.hpp"
#include "Kestrova/UI/FeedbackView.hpp"
#include "Kestrova/UI/IslandPreview.hpp"
#include "Kestrova/UI/IslandView.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/PermissionGuideView.hpp"
#include "Kestrova/UI/Onboarding/OnboardingRoot.hpp"
#include "Kestrova/UI/OverlayView.hpp"
#include "Kestrova/UI/Render.hpp"
#include "Kestrova/UI/SettingsRoot.hpp"
#include "Kestrova/UI/UpdateView.hpp"
#include "Platform/Files.hpp"
#include "Platform/KeyCodes.hpp"
#include "Platform/KeyInput.hpp"
#include "Platform/RunLoop.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace Kestrova::UI {

namespace {

namespace Code = Platform::KeyCode;

struct KeyEntry {
    int qt;
    std::uint16_t code;
};
// Qt names what a key types; this is where that key sits, as the US layout has it. Shifted
// punctuation sits on the key of its unshifted partner.
constexpr KeyEntry kKeys[] = {
    {Qt::Key_A, Code::a},
    {Qt::Key_B, Code::b},
    {Qt::Key_C, Code::c},
    {Qt::Key_D, Code::d},
    {Qt::Key_E, Code::e},
    {Qt::Key_F, Code::f},
    {Qt::Key_G, Code::g},
    {Qt::Key_H, Code::h},
    {Qt::Key_I, Code::i},
    {Qt::Key_J, Code::j},
    {Qt::Key_K, Code::k},
    {Qt::Key_L, Code::l},
    {Qt::Key_M, Code::m},
    {Qt::Key_N, Code::n},
    {Qt::Key_O, Code::o},
    {Qt::Key_P, Code::p},
    {Qt::Key_Q, Code::q},
    {Qt::Key_R, Code::r},
    {Qt::Key_S, Code::s},
    {Qt::Key_T, Code::t},
    {Qt::Key_U, Code::u},
    {Qt::Key_V, Code::v},
    {Qt::Key_W, Code::w},
    {Qt::Key_X, Code::x},
    {Qt::Key_Y, Code::y},
    {Qt::Key_Z, Code::z},
    {Qt::Key_0, Code::digit0},
    {Qt::Key_1, Code::digit1},
    {Qt::Key_2, Code::digit2},
    {Qt::Key_3, Code::digit3},
    {Qt::Key_4, Code::digit4},
    {Qt::Key_5, Code::digit5},
    {Qt::Key_6, Code::digit6},
    {Qt::Key_7, Code::digit7},
    {Qt::Key_8, Code::digit8},
    {Qt::Key_9, Code::digit9},
    {Qt::Key_Minus, Code::minus},
    {Qt::Key_Underscore, Code::minus},
    {Qt::Key_Equal, Code::equal},
    {Qt::Key_Plus, Code::equal},
    {Qt::Key_BracketLeft, Code::leftBracket},
    {Qt::Key_BraceLeft, Code::leftBracket},
    {Qt::Key_BracketRight, Code::rightBracket},
    {Qt::Key_BraceRight, Code::rightBracket},
    {Qt::Key_Semicolon, Code::semicolon},
    {Qt::Key_Colon, Code::semicolon},
    {Qt::Key_Apostrophe, Code::quote},
    {Qt::Key_QuoteDbl, Code::quote},
    {Qt::Key_Comma, Code::comma},
    {Qt::Key_Less, Code::comma},
    {Qt::Key_Period, Code::period},
    {Qt::Key_Greater, Code::period},
    {Qt::Key_Slash, Code::slash},
    {Qt::Key_Question, Code::slash},
    {Qt::Key_Backslash, Code::backslash},
    {Qt::Key_Bar, Code::backslash},
    {Qt::Key_QuoteLeft, Code::grave},
    {Qt::Key_AsciiTilde, Code::grave},
    {Qt::Key_Return, Code::returnKey},
    {Qt::Key_Enter, Code::keypadEnter},
    {Qt::Key_Tab, Code::tab},
    {Qt::Key_Backtab, Code::tab},
    {Qt::Key_Space, Code::space},
    {Qt::Key_Backspace, Code::deleteKey},
    {Qt::Key_Escape, Code::escape},
    {Qt::Key_Delete, Code::forwardDelete},
    {Qt::Key_Home, Code::home},
    {Qt::Key_End, Code::end},
    {Qt::Key_PageUp, Code::pageUp},
    {Qt::Key_PageDown, Code::pageDown},
    {Qt::Key_Help, Code::help},
    {Qt::Key_Left, Code::left},
    {Qt::Key_Right, Code::right},
    {Qt::Key_Up, Code::up},
    {Qt::Key_Down, Code::down},
    {Qt::Key_F1, Code::f1},
    {Qt::Key_F2, Code::f2},
    {Qt::Key_F3, Code::f3},
    {Qt::Key_F4, Code::f4},
    {Qt::Key_F5, Code::f5},
    {Qt::Key_F6, Code::f6},
    {Qt::Key_F7, Code::f7},
    {Qt::Key_F8, Code::f8},
    {Qt::Key_F9, Code::f9},
    {Qt::Key_F10, Code::f10},
    {Qt::Key_F11, Code::f11},
    {Qt::Key_F12, Code::f12},
};

Qt::KeyboardModifiers modifiers(std::uint64_t flags) {
    namespace Flag = Platform::EventFlags;
    Qt::KeyboardModifiers held;
    if (flags & Flag::command) held |= Qt::MetaModifier;
    if (flags & Flag::control) held |= Qt::ControlModifier;
    if (flags & Flag::option) held |= Qt::AltModifier;
    if (flags & Flag::shift) held |= Qt::ShiftModifier;
    if (flags & Flag::numericPad) held |= Qt::KeypadModifier;
    return held;
}

// The key event a platform key event makes for a Qt window: the Qt key of its key code (for Qt's
// own shortcuts and controls), the modifiers held (Command as Meta), the characters it types, and
// the platform event itself in the native fields (its key code as the native virtual key, its
// flags as the native modifiers), which is what the program's own key readers go by.
std::unique_ptr<QKeyEvent> qtKeyEvent(const Platform::Event& event) {
    auto type = event.type();
    if (type != Platform::EventType::KeyDown && type != Platform::EventType::KeyUp) return nullptr;
    auto code = event.keyCode();
    int key = Qt::Key_unknown;
    for (auto& entry : kKeys)
        if (entry.code == code) {
            key = entry.qt;
            break;
        }
    auto typed = event.unicodeString();
    auto text = QString::fromUtf16(typed.data(), static_cast<qsizetype>(typed.size()));
    auto held = modifiers(event.flags());
    // A chord with Command types nothing into a field.
    if (held & (Qt::MetaModifier | Qt::ControlModifier)) text.clear();
    bool repeat = event.integerField(Platform::EventField::KeyboardEventAutorepeat) != 0;
    return std::make_unique<QKeyEvent>(type == Platform::EventType::KeyDown ? QEvent::KeyPress
                                                                            : QEvent::KeyRelease,
                                       key, held, 0, code, static_cast<quint32>(event.flags()), text, repeat);
}

// Qt places windows from the top left of the first display.
void place(QWidget& widget, Rect frame) {
    auto displays = Display::all();
    double height = displays.empty() ? 0 : displays.front().frame.size.height;
    widget.setGeometry(static_cast<int>(std::lround(frame.origin.x)),
                       static_cast<int>(std::lround(height - frame.origin.y - frame.size.height)),
                       static_cast<int>(std::lround(frame.size.width)),
                       static_cast<int>(std::lround(frame.size.height)));
}

// A panel above everything that never takes the focus and lets clicks through.
// (A plain window, not a tool window: the desktop already knows it as a panel.)
void makeFloatingPanel(QWidget& widget) {
    widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    widget.setAttribute(Qt::WA_TranslucentBackground);
}

// A surface whose panel a widget paints, for the window server's picture of it.
class PaintedByWidget {
  public:
    virtual ~PaintedByWidget() = default;
    virtual QWidget* paintingWidget() const = 0;
};

// Stays on top by its flags; showing it is all ordering it in takes.
template <class View, class Base> class WidgetSurface : public Base, public PaintedByWidget {
  public:
    explicit WidgetSurface(std::unique_ptr<View> view) : view_(std::move(view)) {}
    void setFrame(Rect frame) override { place(*view_, frame); }
    void orderFront() override { view_->show(); }
    void orderOut() override { view_->hide(); }
    Size fittingSize() override {
        auto size = view_->sizeHint();
        return {static_cast<double>(std::max(size.width(), 0)), static_cast<double>(std::max(size.height(), 0))};
    }
    View* view() const { return view_.get(); }
    QWidget* paintingWidget() const override { return view_.get(); }

  protected:
    std::unique_ptr<View> view_;
};

using IslandSurface = WidgetSurface<IslandView, PanelSurface>;

class OverlayWidgetSurface final : public WidgetSurface<OverlayView, OverlaySurface> {
  public:
    using WidgetSurface::WidgetSurface;
    void setItems(std::vector<OverlayItem> items) override { view_->setItems(std::move(items)); }
};

class EscTipWidgetSurface final : public WidgetSurface<EscTipView, EscTipSurface> {
  public:
    using WidgetSurface::WidgetSurface;
    Size show(std::vector<std::string> caps) override {
        view_->setCaps(std::move(caps));
        auto size = view_->sizeHint();
        return {static_cast<double>(size.width()), static_cast<double>(size.height())};
    }
    void fade(Fade fade) override { view_->setFade(fade); }
};

// Takes clicks but never the focus: pressing a button in it leaves System Settings in front.
class PermissionGuideWidgetSurface final : public WidgetSurface<PermissionGuideView, PermissionGuideSurface> {
  public:
    explicit PermissionGuideWidgetSurface(std::unique_ptr<PermissionGuideView> view)
        : WidgetSurface(std::move(view)) {
        view_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus);
        view_->setAttribute(Qt::WA_ShowWithoutActivating);
        view_->setAttribute(Qt::WA_TranslucentBackground);
    }
    Size fittingSize() override {
        auto size = view_->fittingSize();
        return {static_cast<double>(size.width()), static_cast<double>(size.height())};
    }
};

// Calls back once a widget has laid itself out again.
class RelayoutWatcher final : public QObject {
  public:
    RelayoutWatcher(QWidget& widget, std::function<void()> relaidOut)
        : QObject(&widget), relaidOut_(std::move(relaidOut)) {
        widget.installEventFilter(this);
    }

  protected:
    // The widget's layout has already taken the request when filters see it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) relaidOut_();
        return false;
    }

  private:
    std::function<void()> relaidOut_;
};

// A full window's content: a top-level widget the size of the window's frame.
class WidgetContent final : public Platform::WindowContent {
  public:
    explicit WidgetContent(std::unique_ptr<QWidget> widget) : widget_(std::move(widget)) {
        // The window's own focus, not the application's: a window keeps its focused control while
        // another window is key, as the system keeps each window's first responder.
        focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged, widget_.get(),
                                       [this](QWidget*, QWidget*) { reportFocus(widget_->focusWidget() != nullptr); });
        // A view of fixed width whose height follows its content keeps its window fitted to it, so
        // a part that opens later is not squeezed into the first height.
        if (widget_->minimumWidth() == widget_->maximumWidth() && widget_->hasHeightForWidth())
            new RelayoutWatcher(*widget_, [this] {
                auto fitting = fittingSize();
                if (fitting.height != widget_->height()) reportFittingSize(fitting);
            });
    }
    Size fittingSize() override {
        auto size = widget_->sizeHint()
                        .expandedTo(widget_->minimumSizeHint())
                        .expandedTo(widget_->minimumSize())
                        .boundedTo(widget_->maximumSize());
        // Wrapped text is as tall as the width it gets, not as its preferred shape would make it.
        if (widget_->hasHeightForWidth())
            size.setHeight(std::max(widget_->heightForWidth(size.width()), widget_->minimumHeight()));
        return {static_cast<double>(size.width()), static_cast<double>(size.height())};
    }
    void setFrame(Rect frame) override {
        widget_->setGeometry(static_cast<int>(std::lround(frame.origin.x)), static_cast<int>(std::lround(frame.origin.y)),
                             static_cast<int>(std::lround(frame.size.width)),
                             static_cast<int>(std::lround(frame.size.height)));
    }
    void show() override { widget_->show(); }
    void hide() override { widget_->hide(); }
    void clearFocus() override {
        if (auto* focused = widget_->focusWidget()) focused->clearFocus();
    }
    void setAppearance(std::optional<Platform::Appearance::Mode> appearance) override {
        Look::setWindowAppearance(*widget_,
                                  appearance ? std::optional(*appearance == Platform::Appearance::Mode::Dark)
                                             : std::nullopt);
    }
    // No control under the point: neither a button, a field, a slider, a picker or a scroll area,
    // nor anything that takes the focus by a click.
    bool isBackground(Platform::Point point) override {
        QPoint at(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)));
        for (auto* widget = widget_->childAt(at); widget && widget != widget_.get();
             widget = widget->parentWidget())
            if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractScrollArea*>(widget) ||
                (widget->focusPolicy() & Qt::ClickFocus))
                return false;
        return true;
    }
    // From the focused control up the widgets, as Qt passes on a key a widget leaves alone.
    void keyEvent(const Platform::Event& key) override {
        auto* target = widget_->focusWidget() ? widget_->focusWidget() : widget_.get();
        if (auto event = qtKeyEvent(key)) QCoreApplication::sendEvent(target, event.get());
    }
    // The widget's end moves the focus away; nobody is to hear of it then.
    ~WidgetContent() override { QObject::disconnect(focusWatch_); }
    QWidget* widget() const { return widget_.get(); }

  private:
    std::unique_ptr<QWidget> widget_;
    QMetaObject::Connection focusWatch_;
};

// The offscreen renderer's shot of one view: never on screen nor on the desktop, laid out at
// `size`, left to settle while the main run loop runs 0.6 s (timers and main-queue work, such as
// an answer a page asked for when it was made), laid out again and drawn at 2×, then written
// atomically through the platform's files, so that the folder is where the system's paths lead.
// The caller holds animations off from before the view is made until it is gone: a change
// during the wait shows its end, however late it comes.
bool shoot(QWidget& view, Size size, const std::string& path) {
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(static_cast<int>(size.width), static_cast<int>(size.height));
    view.show();
    if (auto* layout = view.layout()) layout->activate();
    Platform::RunLoop::main()->runFor(Platform::milliseconds(600));
    if (auto* layout = view.layout()) layout->activate();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    bool encoded = Render::widget(view).save(&buffer, "PNG");
    view.hide();
    return encoded && Platform::Files::writeAtomically(path, std::string_view(png.constData(), png.size()));
}

// The indicator previews of one placement: a still frame per scene, 130 high with continuous
// corners of radius 8, stacked 8 apart and inset 8 on black; row i shows the mode cycle's i-th
// sample.
class IndicatorPreviews final : public QWidget {
  public:
    static constexpr double kInset = 8, kSpacing = 8, kRowHeight = 130, kRadius = 8;
    explicit IndicatorPreviews(IndicatorPlacement placement) : scenes_(IslandPreview::scenes(placement)) {
        fields_.placement = placement;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Qt::black);
        auto& modes = IslandPreview::modes();
        double width = this->width() - 2 * kInset;
        double used = static_cast<double>(scenes_.size()) * kRowHeight +
                      static_cast<double>(scenes_.empty() ? 0 : scenes_.size() - 1) * kSpacing;
        double top = (height() - used) / 2;
        for (size_t row = 0; row < scenes_.size(); ++row) {
            auto& sample = modes[row % modes.size()];
            QRectF frame(kInset, top + static_cast<double>(row) * (kRowHeight + kSpacing), width, kRowHeight);
            auto still = IslandPreview::still(fields_, scenes_[row], sample.mode, sample.keys, width);
            painter.save();
            painter.setClipPath(Look::continuousRect(frame, kRadius));
            painter.drawImage(frame, still);
            painter.restore();
        }
    }

  private:
    IslandPreview::Fields fields_;
    std::vector<IslandPreview::Scene> scenes_;
};

// The widget that paints one of the program's own windows or panels, by its window number.
QWidget* paintingWidget(long long number) {
    if (number == 0) return nullptr;
    for (auto& window : Platform::Window::all())
        if (window->windowNumber() == number) return contentWidget(*window);
    auto* panel = Panel::withNumber(number);
    auto* painted = panel ? dynamic_cast<PaintedByWidget*>(panel->surface()) : nullptr;
    return painted ? painted->paintingWidget() : nullptr;
}

std::optional<Platform::RGBA> windowBackground(long long number) {
    for (auto& window : Platform::Window::all())
        if (window->windowNumber() == number) return window->backgroundColor();
    return std::nullopt;
}

class QtToolkit final : public Toolkit {
  public:
    double textWidth(std::string_view text, const Font& font) override {
        return QFontMetricsF(Look::font(font)).horizontalAdvance(Look::text(text));
    }
    std::unique_ptr<PanelSurface> islandSurface(std::shared_ptr<IslandModel> model, Size size) override {
        auto view = std::make_unique<IslandView>(std::move(model));
        makeFloatingPanel(*view);
        view->resize(static_cast<int>(size.width), static_cast<int>(size.height));
        return std::make_unique<IslandSurface>(std::move(view));
    }
    std::shared_ptr<Platform::WindowContent> settingsContent() override {
        return std::make_shared<WidgetContent>(std::make_unique<SettingsRoot>());
    }
    std::shared_ptr<Platform::WindowContent> feedbackContent(std::shared_ptr<FeedbackModel> model,
                                                             std::function<void()> close) override {
        return std::make_shared<WidgetContent>(std::make_unique<FeedbackView>(std::move(model), std::move(close)));
    }
    std::shared_ptr<Platform::WindowContent> onboardingContent(std::shared_ptr<OnboardingModel> model) override {
        return std::make_shared<WidgetContent>(std::make_unique<OnboardingRoot>(std::move(model)));
    }
    bool renderSettingsPage(Pane pane, std::shared_ptr<SettingsNav> navigation, Size size,
                            const std::string& path) override {
        AnimationsOff still;
        PaneView page(std::move(navigation), pane);
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, Look::color(SystemColors::windowBackground));
        page.setPalette(palette);
        return shoot(page, size, path);
    }
    bool renderSettingsWindow(Size size, const std::string& path) override {
        AnimationsOff still;
        SettingsRoot root;
        return shoot(root, size, path);
    }
    bool renderIndicatorPreviews(IndicatorPlacement placement, double width, const std::string& path) override {
        AnimationsOff still;
        IndicatorPreviews previews(placement);
        auto rows = static_cast<double>(IslandPreview::scenes(placement).size());
        // Each row with a spacing's room, the stack centred in it.
        Size size{width, rows * (IndicatorPreviews::kRowHeight + IndicatorPreviews::kSpacing) + 2 * IndicatorPreviews::kInset};
        return shoot(previews, size, path);
    }
    std::optional<std::string> windowPNG(long long number, std::optional<double> maxWidth,
                                         std::optional<Color> backdrop) override {
        auto* widget = paintingWidget(number);
        if (!widget || widget->width() <= 0 || widget->height() <= 0) return std::nullopt;
        auto image = Render::widget(*widget);
        if (image.isNull()) return std::nullopt;
        // The window's own background, where its content draws nothing.
        if (auto background = windowBackground(number)) {
            QImage grounded(image.size(), QImage::Format_ARGB32_Premultiplied);
            grounded.fill(
                Look::color({background->red, background->green, background->blue, background->alpha}));
            QPainter painter(&grounded);
            painter.drawImage(QPoint(0, 0), image);
            painter.end();
            image = std::move(grounded);
        }
        image.setDevicePixelRatio(1);
        if (maxWidth && image.width() > *maxWidth) {
            int width = static_cast<int>(std::floor(*maxWidth));
            int height = static_cast<int>(std::lround(image.height() * (*maxWidth / image.width())));
            image = image.scaled(width, std::max(height, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (backdrop) {
            QImage composed(image.size(), QImage::Format_ARGB32_Premultiplied);
            composed.fill(Look::color(*backdrop));
            QPainter painter(&composed);
            painter.drawImage(QPoint(0, 0), image);
            painter.end();
            image = std::move(composed);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return std::nullopt;
        return std::string(png.constData(), static_cast<size_t>(png.size()));
    }
    std::unique_ptr<EscTipSurface> escTipSurface() override {
        auto view = std::make_unique<EscTipView>();
        makeFloatingPanel(*view);
        return std::make_unique<EscTipWidgetSurface>(std::move(view));
    }
    std::unique_ptr<PermissionGuideSurface>
    permissionGuideSurface(std::shared_ptr<PermissionGuideModel> model, std::function<void()> onClose,
                           std::function<void()> onReset) override {
        return std::make_unique<PermissionGuideWidgetSurface>(
            std::make_unique<PermissionGuideView>(std::move(model), std::move(onClose), std::move(onReset)));
    }
    std::unique_ptr<OverlaySurface> overlaySurface(Rect screenFrame) override {
        auto view = std::make_unique<OverlayView>(screenFrame);
        makeFloatingPanel(*view);
        view->resize(static_cast<int>(screenFrame.size.width), static_cast<int>(screenFrame.size.height));
        return std::make_unique<OverlayWidgetSurface>(std::move(view));
    }
};

// A key for the program's own key window goes to the window's content.
void deliverKey(const Platform::Event& key) {
    for (auto& window : Platform::Window::all()) {
        if (!window->isKeyWindow()) continue;
        if (auto* content = window->contentView()) content->keyEvent(key);
        return;
    }
}

// Each widget paints in the appearance it draws in (its own, its window's, or the system's), so
// that every colour the look resolves during the paint is that appearance's.
class Application final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::Paint || !receiver->isWidgetType())
            return QApplication::notify(receiver, event);
        Look::PaintingIn appearance(*static_cast<QWidget*>(receiver));
        return QApplication::notify(receiver, event);
    }
};

} // namespace

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QApplication> application = std::make_unique<Application>(argc, argv);
    // Every widget that sets no font of its own (a menu, a tooltip, a dialog's label) inherits
    // the system face rather than whatever the desktop's font configuration picks.
    QApplication::setFont(Look::font(TextStyle::body));
    return application;
}

bool install() {
    if (!QApplication::instance()) return false;
    Toolkit::install(std::make_shared<QtToolkit>());
    UpdateFramework::installUpdateWindowContent([](std::shared_ptr<UpdateFramework::UpdateWindowModel> model) {
        return std::make_shared<WidgetContent>(std::make_unique<UpdateView>(std::move(model)));
    });
    installTestHostWindowMaker(&makeTestHostWindow);
    Platform::RunLoop::main()->setPumpHook([] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // With no Qt loop running, a deletion posted outside Qt's own input (from a timer, the
        // main queue, a defaults change) is delivered only when asked for by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    Platform::KeyInput::setSink([](const Platform::Event& key) { deliverKey(key); });
    return true;
}

std::vector<OverlayView*> overlayViews(const Overlay& overlay) {
    std::vector<OverlayView*> views;
    for (auto* panel : overlay.panels())
        if (auto* surface = dynamic_cast<OverlayWidgetSurface*>(panel->surface())) views.push_back(surface->view());
    return views;
}

QWidget* contentWidget(const Platform::Window& window) {
    auto* content = dynamic_cast<WidgetContent*>(window.contentView());
    return content ? content->widget() : nullptr;
}

EscTipView* escTipView(const EscTip& tip) {
    auto* panel = tip.panel();
    auto* surface = panel ? dynamic_cast<EscTipWidgetSurface*>(panel->surface()) : nullptr;
    return surface ? surface->view() : nullptr;
}

PermissionGuideView* permissionGuideView(const PermissionGuide& guide) {
    auto* panel = guide.panel();
    auto* surface = panel ? dynamic_cast<PermissionGuideWidgetSurface*>(panel->surface()) : nullptr;
    return surface ? surface->view() : nullptr;
}

IslandView* islandView(const Island& island) {
    auto* panel = island.panel();
    auto* surface = panel ? dynamic_cast<IslandSurface*>(panel->surface()) : nullptr;
    return surface ? surface->view() : nullptr;
}

} // namespace Kestrova::UI
