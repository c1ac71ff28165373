// The settings windows' own controls: what each does when used, and a sheet of every control in
// each state, both looks and both appearances, for a person to look at.

#include "UITestSupport.hpp"

#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Appearance.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using namespace UI;

// Drives the settings controls with simulated mouse and key events and checks what they report,
// then paints them into sheet images for a person to look at. The interaction tests build a
// control on the stack, show it, act on it, and where needed let the simulated clock move with
// settle before reading the result. The sheet test takes a maker function per row, has sample
// build and render a fresh control for each state, and places the pictures in a grid. System
// version and appearance are shared state that must be set before anything is drawn, so the
// fixture puts the appearance back to Light when it goes.
struct ControlsTest : DrawingScenario {
    ~ControlsTest() override { Platform::Appearance::change(Platform::Appearance::Mode::Light); }
    // Replaces the whole process info, not only the version, which is the last field. The sheet
    // test calls this before drawing to switch between the two looks.
    void runOn(const std::string& version) { sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version}); }
    // One simulated millisecond is enough for work queued by a click to run before the next check.
    void settle() { sim.runFor(Platform::milliseconds(1)); }
};

TEST_F(ControlsTest, PopUpButtonOpensItsOwnMenuAndAClickChoosesAndTells) {
    PopUpButton picker;
    picker.addItems({"Automatic", "ABC", "U.S. International"});
    picker.show();
    // QComboBox::activated tells of a user's choice, not of an index set by code, so this shows
    // that the control's own menu still reports as a standard combo box does.
    QSignalSpy told(&picker, &QComboBox::activated);
    QTest::mouseClick(&picker, Qt::LeftButton);
    settle();
    ASSERT_TRUE(picker.menu());
    ASSERT_TRUE(picker.menu()->isVisible());
    // The menu is wide enough for its longest item and has a row per item.
    EXPECT_GE(picker.menu()->width(), QFontMetrics(picker.font()).horizontalAdvance("U.S. International"));
    // The height is 5 + 2 * 22 + 11 = 60: past a 5 pixel top inset and two rows of 22, then half a
    // row down, which is the middle of the third item, index 2.
    QTest::mouseClick(picker.menu(), Qt::LeftButton, {}, QPoint(30, static_cast<int>(5 + 2 * 22 + 11)));
    settle();
    EXPECT_EQ(picker.currentIndex(), 2);
    // Must be fatal on failure, because taking the front of an empty spy would be undefined.
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.front().front().toInt(), 2);
    // The menu may be either destroyed or merely hidden after the choice; both count as closed.
    EXPECT_FALSE(picker.menu() && picker.menu()->isVisible());
    // Wide enough for the longest title and the chevrons: a choice never cuts the title.
    EXPECT_GE(picker.sizeHint().width(),
              QFontMetrics(picker.font()).horizontalAdvance("U.S. International") + 16);
}

TEST_F(ControlsTest, StepperStepsByItsArrowsWithinItsRangeAndShowsNoValue) {
    Stepper stepper;
    stepper.setRange(1, 8);
    stepper.setValue(7);
    stepper.show();
    // Three pixels inside the top and bottom edges, so that the points land on the arrows. They
    // are worked out after show, when the stepper has its real size.
    auto upper = QPoint(stepper.width() / 2, 3), lower = QPoint(stepper.width() / 2, stepper.height() - 3);
    // Starting from 7, the first upper click gives 8 and the second stays at 8, the top of the
    // range, without wrapping round to 1. The two lower clicks then give 7 and 6.
    for (auto [at, expected] :
         {std::pair{upper, 8}, std::pair{upper, 8}, std::pair{lower, 7}, std::pair{lower, 6}}) {
        QTest::mouseClick(&stepper, Qt::LeftButton, {}, at);
        EXPECT_EQ(stepper.value(), expected);
    }
    // The line edit that shows the value in a standard spin box still exists as a child, so it has
    // to be hidden rather than looked for in vain.
    EXPECT_FALSE(stepper.findChild<QLineEdit*>()->isVisible());
}

TEST_F(ControlsTest, SearchFieldShowsItsClearButtonOnlyWithTextAndItClears) {
    TextField field(TextField::Kind::search);
    field.resize(220, 26);
    field.show();
    ASSERT_TRUE(field.clearButton());
    // A child of a hidden parent also reports that it is not visible, so the field has to be shown
    // first for this to say anything about the empty text.
    EXPECT_FALSE(field.clearButton()->isVisible());
    QTest::keyClicks(&field, "dw");
    EXPECT_TRUE(field.clearButton()->isVisible());
    // The text starts after the magnifier and ends before the clear button.
    EXPECT_GE(field.textMargins().left(), 20);
    // A right margin at least as wide as the button keeps typed text from running beneath it.
    EXPECT_GE(field.textMargins().right(), field.clearButton()->width());
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(field.clearButton()->isVisible());
}

TEST_F(ControlsTest, OverlayScrollBarTakesNoRoomShowsWhileScrollingAndFades) {
    QScrollArea area;
    area.resize(200, 150);
    area.setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget hands it to the scroll area, which deletes it.
    auto* content = new QWidget;
    // With 600 pixels of content in a view 150 high the scroll range is 0 to 450, so the positions
    // 100 and 200 used below are not clamped.
    content->setFixedSize(180, 600);
    area.setWidget(content);
    auto* bar = OverlayScrollBar::attach(area);
    area.show();
    settle();
    // The policy only hides the built-in bar. It still holds the scroll position, which is why the
    // lines below set and read it.
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The content keeps the whole width: the bar lies over it.
    EXPECT_EQ(area.viewport()->width(), area.width());
    // Two separate things are checked: the overlay widget is visible to Qt from the start, while
    // shown() turns true only once something scrolls.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_LE(bar->width(), 12);
    EXPECT_FALSE(bar->shown());
    area.verticalScrollBar()->setValue(100);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(bar->shown());
    // The extra tenth of a second carries the clock past the end of the showing time, not just up
    // to it.
    sim.runFor(Platform::seconds(OverlayScrollBar::kShownFor + 0.1));
    EXPECT_FALSE(bar->shown());
    // The link works both ways: earlier the overlay followed the area, here the area follows the
    // overlay.
    bar->setValue(200);
    EXPECT_EQ(area.verticalScrollBar()->value(), 200);
}

TEST_F(ControlsTest, SegmentedControlChoosesOneAndMayChooseNoneWhenNotExclusive) {
    SegmentedControl segments({"⌘", "⌥", "⌃", "⇧", "Off"}, false);
    segments.show();
    for (auto* segment : segments.segments())
        EXPECT_FALSE(segment->isChecked());
    // After each click only the clicked segment may be checked, so 4 must release 1, and the
    // second 1 must release 4 again.
    for (int chosen : {1, 4, 1}) {
        QTest::mouseClick(segments.segments()[chosen], Qt::LeftButton);
        for (int index = 0; index < 5; ++index)
            EXPECT_EQ(segments.segments()[index]->isChecked(), index == chosen);
    }
}

// MARK: - The sheet

enum class State { normal, hover, pressed, disabled, focused };
// The order here is the order of the sheet's columns, for headings and samples alike.
constexpr State kStates[] = {State::normal, State::hover, State::pressed, State::disabled, State::focused};
const char* stateName(State state) {
    switch (state) {
    case State::normal:
        return "Normal";
    case State::hover:
        return "Hover";
    case State::pressed:
        return "Pressed";
    case State::disabled:
        return "Disabled";
    case State::focused:
        return "Focused";
    }
    // Reached only by a value outside the enum. With no default case above, compilers can warn
    // when a state is added without a name.
    return "";
}

// One control in one state, drawn inside a window of its own so that focus can be given to it.
QImage sample(const std::function<QWidget*(QWidget*)>& make, State state) {
    // The control is a child of this window and dies with it on return; only the image leaves the
    // function.
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(6, 6, 6, 6);
    auto* control = make(&window);
    row->addWidget(control);
    // Shown before the state is applied, because focus and an open menu need a visible window.
    window.show();
    if (state == State::hover) {
        // Sets the flag that underMouse reads, without moving a pointer. The pop-up button keeps a
        // hover mark of its own, which has to be set as well.
        control->setAttribute(Qt::WA_UnderMouse);
        if (auto* popUp = dynamic_cast<PopUpButton*>(control)) popUp->setHoveredForTesting(true);
    }
    // The base class decides how a control is pressed. One that matches none of these casts is
    // drawn just as it stands.
    if (state == State::pressed) {
        if (auto* button = dynamic_cast<QAbstractButton*>(control)) button->setDown(true);
        if (auto* slider = dynamic_cast<QAbstractSlider*>(control)) slider->setSliderDown(true);
        if (auto* popUp = dynamic_cast<PopUpButton*>(control)) popUp->showPopup();
    }
    if (state == State::disabled) control->setEnabled(false);
    // Focus takes effect only in an active window, and the Tab reason makes it count as keyboard
    // focus for controls that draw their ring only then.
    if (state == State::focused) {
        window.activateWindow();
        control->setFocus(Qt::TabFocusReason);
    }
    QCoreApplication::processEvents();
    // A shown window hands the focus to its first control; only the focused sample keeps it.
    if (state != State::focused) control->clearFocus();
    auto image = Render::widget(window);
    // Closes the menu opened by the pressed state, after the picture is taken and before the
    // button is destroyed.
    if (auto* popUp = dynamic_cast<PopUpButton*>(control)) popUp->hidePopup();
    return image;
}

// Holds a maker instead of a widget because each picture needs a fresh control: five states on
// four sheets make 20 calls per row. The maker must return a heap widget with the given parent.
struct SheetRow {
    std::string title;
    std::function<QWidget*(QWidget*)> make;
};

TEST_F(ControlsTest, ControlsSheetInBothLooksAndAppearances) {
    std::vector<SheetRow> rows = {
        {"Pop-up button",
         [](QWidget* parent) {
             auto* picker = new PopUpButton(parent);
             picker->addItems({"ABC", "U.S. International"});
             return picker;
         }},
        {"Search field",
         [](QWidget* parent) {
             auto* field = new TextField(TextField::Kind::search, parent);
             field->setPlaceholderText("Search moves");
             field->setMinimumWidth(150);
             return field;
         }},
        {"Search field, text",
         [](QWidget* parent) {
             auto* field = new TextField(TextField::Kind::search, parent);
             field->setText("paragraph");
             field->setMinimumWidth(150);
             return field;
         }},
        {"Text field",
         [](QWidget* parent) {
             auto* field = new TextField(TextField::Kind::plain, parent);
             field->setPlaceholderText("One line");
             field->setMinimumWidth(150);
             return field;
         }},
        {"Stepper",
         [](QWidget* parent) {
             auto* stepper = new Stepper(parent);
             stepper->setRange(1, 8);
             stepper->setValue(4);
             return stepper;
         }},
        {"Push button", [](QWidget* parent) { return new PushButton("Reset entries", parent); }},
        {"Segmented",
         [](QWidget* parent) {
             auto* segments = new SegmentedControl({"⌘", "⌥", "⌃", "⇧", "Off"}, false, parent);
             segments->segments()[1]->setChecked(true);
             return segments;
         }},
        {"Slider",
         [](QWidget* parent) {
             auto* slider = new Slider(parent);
             slider->setRange(20, 400);
             slider->setValue(80);
             slider->setFixedWidth(150);
             return slider;
         }},
        {"Symbol button",
         [](QWidget* parent) {
             auto* button = new SymbolButton("arrow.counterclockwise", 13, parent);
             button->setFixedSize(26, 26);
             return button;
         }},
        {"Overlay scroll bar",
         [](QWidget* parent) {
             auto* area = new QScrollArea(parent);
             area->setFixedSize(120, 60);
             area->setFrameShape(QFrame::NoFrame);
             auto* content = new QWidget;
             content->setFixedSize(110, 200);
             area->setWidget(content);
             auto* bar = OverlayScrollBar::attach(*area);
             area->verticalScrollBar()->setValue(40);
             // Makes the bar appear, since it would otherwise be faded out in the picture.
             bar->flash();
             return area;
         }},
    };
    const double labelWidth = 130, cell = 190, rowHeight = 44, head = 26;
    for (auto version : {"15.4", "26.0"}) {
        runOn(version);
        for (auto mode : {Platform::Appearance::Mode::Light, Platform::Appearance::Mode::Dark}) {
            Platform::Appearance::change(mode);
            bool dark = mode == Platform::Appearance::Mode::Dark;
            // With five states and ten rows this is 130 + 5 * 190 = 1080 wide and 26 + 10 * 44 +
            // 130 = 596 high. The last 130 is room for the open menu below the grid.
            QSizeF size(labelWidth + cell * std::size(kStates), head + rowHeight * rows.size() + 130);
            QImage sheet((size * Render::kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
            // The image has kScale times as many pixels, and this ratio lets the painter go on
            // working in logical units.
            sheet.setDevicePixelRatio(Render::kScale);
            sheet.fill(Look::ink(Ink::window));
            QPainter painter(&sheet);
            painter.setFont(Look::font(TextStyle::caption));
            painter.setPen(Look::ink(Ink::secondary));
            for (size_t column = 0; column < std::size(kStates); ++column)
                painter.drawText(QRectF(labelWidth + column * cell, 4, cell, head - 4),
                                 Qt::AlignLeft | Qt::AlignVCenter, stateName(kStates[column]));
            for (size_t index = 0; index < rows.size(); ++index) {
                double top = head + index * rowHeight;
                painter.setPen(Look::ink(Ink::primary));
                painter.drawText(QRectF(6, top, labelWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 QString::fromStdString(rows[index].title));
                for (size_t column = 0; column < std::size(kStates); ++column) {
                    // Built and rendered while the sheet's painter is open, which Qt allows
                    // because the two paint on different devices. The result is centred in the
                    // row: a picture 40 high in a row of 44 starts 2 below its top.
                    auto image = sample(rows[index].make, kStates[column]);
                    painter.drawImage(QPointF(labelWidth + column * cell,
                                              top + (rowHeight - image.deviceIndependentSize().height()) / 2),
                                      image);
                }
            }
            // The pop-up's open menu.
            PopUpButton picker;
            picker.addItems({"Automatic", "ABC", "U.S. International"});
            picker.setCurrentIndex(1);
            picker.show();
            picker.showPopup();
            ASSERT_TRUE(picker.menu());
            painter.drawImage(QPointF(labelWidth, head + rowHeight * rows.size() + 10),
                              Render::widget(*picker.menu()));
            picker.hidePopup();
            // Painting has to end before the image is kept.
            painter.end();
            // Both versions are C strings, so they are wrapped in std::string to compare text and
            // not pointers. Version 26.0 in dark gives controls-26-dark.
            keep(sheet, std::string("controls-") + (std::string(version) == "26.0" ? "26" : "15") +
                            (dark ? "-dark" : "-light"));
            if (std::string(version) == "15.4" && !dark) keep(sheet, "controls");
        }
    }
}

} // namespace
} // namespace Kestrova::Testing
