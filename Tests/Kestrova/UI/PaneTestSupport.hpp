#pragma once
// What the settings panes' scenarios share: a pane shown at page size, synthetic clicks and keys
// that let the main queue run after them, and a look at each face in $KS_RENDER_DIR as
// pane-<name>-<state>.png.

#include "UITestSupport.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/UI/Render.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyInput.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>
#include <QTest>

#include <concepts>
#include <memory>
#include <string>

namespace Kestrova::Testing {

// A widget drawn over the onboarding window's dark ground, for a look at it as it stands there.
inline QImage onDarkGround(QWidget& widget) {
    auto panel = UI::Render::widget(widget);
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(panel.devicePixelRatio());
    image.fill(QColor(0x0A, 0x0B, 0x12));
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), panel);
    return image;
}

struct PaneScenario : DrawingScenario {
    template <class View> View& show(std::unique_ptr<View>& view) {
        view->resize(720, 1100);
        view->show();
        settle();
        return *view;
    }
    void settle() { sim.runFor(Platform::milliseconds(1)); }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(widget, key, modifiers);
        settle();
    }
    // A key-down as the system hands it to the program after the taps: its local monitors first.
    void keyDown(std::uint16_t code, std::uint64_t flags = 0) {
        auto event = Platform::Event::keyboard(code, true);
        event.setFlags(flags);
        Platform::KeyInput::deliver(event);
        settle();
    }
    // Moves a closed picker with the arrow keys until it shows `text`, as a person would. A pane
    // that builds its picker again as the setting changes hands out the new one through `find`.
    template <std::invocable Find> void choose(Find find, const QString& text) {
        ASSERT_TRUE(find());
        int target = find()->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        for (int step = 0; step < find()->count() && find()->currentIndex() != target; ++step)
            press(find(), find()->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(find()->currentIndex(), target);
    }
    void choose(QComboBox* picker, const QString& text) {
        choose([picker] { return picker; }, text);
    }
    static void look(QWidget& view, const std::string& pane, const std::string& state) {
        keep(UI::Render::widget(view), "pane-" + pane + "-" + state);
    }
    // Every widget around `part`, up to `top`, holds all of it: no row or ground cuts it off.
    static void expectUnclipped(QWidget& part, QWidget& top) {
        for (auto* outer = part.parentWidget(); outer; outer = outer->parentWidget()) {
            QRect shown(part.mapTo(outer, QPoint(0, 0)), part.size());
            EXPECT_TRUE(outer->rect().contains(shown))
                << part.metaObject()->className() << " at " << shown.y() << "+" << shown.height() << " in "
                << outer->height();
            if (outer == &top) return;
        }
    }
    // The most opaque pixel a widget draws on a clear ground: how strong its ink looks.
    static int strongestInk(QWidget& widget) {
        auto image = UI::Render::widget(widget);
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
        return strongest;
    }
    // The store the panes write, its shipped defaults registered: rows write it by key and shape.
    static Platform::Defaults& defaults() {
        Prefs::shared();
        return Platform::Defaults::standard();
    }
};

} // namespace Kestrova::Testing
