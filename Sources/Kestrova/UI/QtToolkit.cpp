#include "Kestrova/UI/QtToolkit.hpp"

#include "Kestrova/Island.hpp"
#include "Kestrova/Panel.hpp"
#include "Kestrova/UI/IslandView.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/RunLoop.hpp"

#include <QFontMetricsF>

#include <cmath>
#include <cstdlib>

namespace Kestrova::UI {

namespace {

class WidgetSurface final : public PanelSurface {
  public:
    explicit WidgetSurface(std::unique_ptr<IslandView> view) : view_(std::move(view)) {}
    void setFrame(Rect frame) override {
        // Qt places windows from the top left of the first display.
        auto displays = Display::all();
        double height = displays.empty() ? 0 : displays.front().frame.size.height;
        view_->setGeometry(static_cast<int>(std::lround(frame.origin.x)),
                           static_cast<int>(std::lround(height - frame.origin.y - frame.size.height)),
                           static_cast<int>(std::lround(frame.size.width)),
                           static_cast<int>(std::lround(frame.size.height)));
    }
    // Stays on top by its flags; showing it is all ordering it in takes.
    void orderFront() override { view_->show(); }
    void orderOut() override { view_->hide(); }
    IslandView* view() const { return view_.get(); }

  private:
    std::unique_ptr<IslandView> view_;
};

class QtToolkit final : public Toolkit {
  public:
    double textWidth(std::string_view text, const Font& font) override {
        return QFontMetricsF(Look::font(font)).horizontalAdvance(Look::text(text));
    }
    std::unique_ptr<PanelSurface> islandSurface(std::shared_ptr<IslandModel> model, Size size) override {
        auto view = std::make_unique<IslandView>(std::move(model));
        // A panel above everything that never takes the focus and lets clicks through.
        // (A plain window, not a tool window: the desktop already knows it as a panel.)
        view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        view->setAttribute(Qt::WA_ShowWithoutActivating);
        view->setAttribute(Qt::WA_TranslucentBackground);
        view->resize(static_cast<int>(size.width), static_cast<int>(size.height));
        return std::make_unique<WidgetSurface>(std::move(view));
    }
};

} // namespace

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
}

bool install() {
    if (!QApplication::instance()) return false;
    Toolkit::install(std::make_shared<QtToolkit>());
    Platform::RunLoop::main()->setPumpHook([] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    });
    return true;
}

IslandView* islandView(const Island& island) {
    auto* panel = island.panel();
    auto* surface = panel ? dynamic_cast<WidgetSurface*>(panel->surface()) : nullptr;
    return surface ? surface->view() : nullptr;
}

} // namespace Kestrova::UI
