// Every window as shown, walked widget by widget: each visible control is one of the program's own
// (or painted by it), none in the toolkit's stock style, and every text is in the system face, the
// fixed face or the symbols' font.

#include "UITestSupport.hpp"

#include "Kestrova/Settings/FeedbackWindowController.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Shell/Engine.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Settings.hpp"
#include "Kestrova/UI/QtToolkit.hpp"
#include "Kestrova/UI/SettingsRoot.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

// Toolkit classes that, used as they come, draw in the toolkit's own style.
// (By the exact dynamic type: the program's own controls derive from them and keep their class name.)
const std::set<std::type_index> kStockControls = {
    typeid(QComboBox),    typeid(QSpinBox),  typeid(QDoubleSpinBox), typeid(QPushButton),
    typeid(QToolButton),  typeid(QLineEdit), typeid(QScrollBar),     typeid(QCheckBox),
    typeid(QRadioButton), typeid(QSlider),   typeid(QTabBar),        typeid(QProgressBar)};
// Opens the settings and feedback windows in the simulation, lets faults walk their widget trees
// and reports each break as a failure of its own, so that one run lists them all. The settings
// window is gone through for two system versions, both appearances and each pane that has a row in
// the sidebar. The windows, the preferences and the appearance are shared by the whole program, so
// the fixture puts them back after each test.
const std::set<std::string> kFaces = {"Inter", "DejaVu Sans Mono", "Material Icons"};

// "Class 'name'" of every shown widget under `top` that breaks the look.
std::vector<std::string> faults(QWidget& top) {
    std::vector<std::string> found;
    // findChildren returns only descendants, so the top widget is put in by hand.
    std::vector<QWidget*> widgets{&top};
    for (auto* child : top.findChildren<QWidget*>())
        widgets.push_back(child);
    for (auto* widget : widgets) {
        // Content hidden inside the window, at whatever depth, is passed over; the top widget
        // itself is checked in any case.
        if (!widget->isVisibleTo(&top) && widget != &top) continue;
        std::string kind = widget->metaObject()->className();
        std::string name = widget->accessibleName().toStdString();
        if (kStockControls.contains(std::type_index(typeid(*widget))))
            found.push_back(kind + " '" + name + "' in the stock style");
        auto family = widget->font().family().toStdString();
        // QFont::family() is the family asked for, not the one the system found for it, so the
        // check is on the name alone. A widget can be reported twice, for its style and for its
        // face.
        if (!kFaces.contains(family)) found.push_back(kind + " '" + name + "' in " + family);
    }
    return found;
}

struct OneLookTest : DrawingScenario {
    SettingsWindowController& settings = SettingsWindowController::shared();
    OneLookTest() {
        Engine::shared().start();
        Prefs::shared().set(Settings::debugMenuEnabled, true);
    }
    // Runs after a failed assertion too, when a window may still be open or may not have been
    // made, hence the checks. The saved frame is removed so that a later test does not open the
    // window where this one left it.
    ~OneLookTest() override {
        if (settings.window()) settings.window()->performClose();
        if (auto feedback = FeedbackWindowController::shared().window()) feedback->performClose();
        Platform::Defaults::standard().remove("NSWindow Frame KestrovaSettings2");
        Prefs::shared().remove(Settings::debugMenuEnabled);
        Platform::Appearance::change(Platform::Appearance::Mode::Light);
    }
    void settle() { sim.runFor(Platform::milliseconds(50)); }
};

TEST_F(OneLookTest, EveryPaneOfTheSettingsWindowIsDrawnInTheProgramsOwnControlsAndFaces) {
    for (auto version : {"15.4", "26.0"}) {
        // Set before the window is shown, so that it opens under this version.
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        for (auto mode : {Platform::Appearance::Mode::Light, Platform::Appearance::Mode::Dark}) {
            Platform::Appearance::change(mode);
            settings.show();
            settle();
            auto* root = dynamic_cast<UI::SettingsRoot*>(UI::contentWidget(*settings.window()));
            ASSERT_TRUE(root);
            for (auto pane : allPanes()) {
                // Not every pane need have a row; one without it cannot be reached by a click and
                // is left out.
                auto* row = root->sidebar()->row(pane);
                if (!row) continue;
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
                // The walk looks only at what is visible, so the clicked pane has to be up before
                // faults runs.
                settle();
                for (auto& fault : faults(*root))
                    ADD_FAILURE() << version << " " << std::string(rawValue(pane)) << ": " << fault;
            }
            // Closed after each appearance, so that the next round shows the window afresh under
            // its own mode and version.
            settings.window()->performClose();
            settle();
        }
    }
}

TEST_F(OneLookTest, TheFeedbackFormIsDrawnInTheProgramsOwnControlsAndFaces) {
    auto& feedback = FeedbackWindowController::shared();
    for (auto version : {"15.4", "26.0"}) {
        sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version});
        feedback.show(FeedbackKind::bug);
        settle();
        // Fetched again for each version, since the window was closed at the end of the round
        // before.
        auto* view = UI::contentWidget(*feedback.window());
        ASSERT_TRUE(view);
        for (auto& fault : faults(*view))
            ADD_FAILURE() << version << ": " << fault;
        feedback.window()->performClose();
        settle();
    }
}

TEST_F(OneLookTest, TheApplicationsFaceIsTheSystemFace) {
    EXPECT_EQ(QApplication::font().family().toStdString(), "Inter");
}

} // namespace
} // namespace Kestrova::Testing
