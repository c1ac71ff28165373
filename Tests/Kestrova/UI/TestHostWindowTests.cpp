// The test host's Qt window: its controls, its text and caret, its scrolling, and its picture.

#include "UITestSupport.hpp"

#include "Kestrova/UI/TestHostWindow.hpp"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Kestrova;
using namespace Kestrova::Testing;

namespace {

struct HostWindowScenario : DrawingScenario {
    std::vector<std::string> clicked;
    int closed = 0;
    // Declared last and so destroyed first: its callbacks write to the two members above, which
    // must still exist if it reports closing on the way out.
    std::unique_ptr<TestHostWindow> window;

    HostWindowScenario() {
        TestHostWindow::Callbacks callbacks;
        callbacks.clicked = [this](const std::string& title) { clicked.push_back(title); };
        callbacks.willClose = [this] { ++closed; };
        window = testHostWindowMaker()(std::move(callbacks)); // the one the Qt layer installed
    }
    QWidget& widget() { return *UI::testHostWidget(*window); }
    QTextEdit& text() { return *widget().findChild<QTextEdit*>(); }
};

} // namespace

TEST_F(HostWindowScenario, ButtonsTextAndCaret) {
    // The helpers below dereference this widget unchecked, so the test stops here if there is
    // none.
    ASSERT_TRUE(UI::testHostWidget(*window));
    window->bringForward();
    window->focusText();
    EXPECT_EQ(widget().size(), QSize(520, 260));
    EXPECT_EQ(widget().windowTitle(), "Kestrova self-test host");
    std::vector<std::string> titles;
    for (auto* button : widget().findChildren<QPushButton*>()) {
        titles.push_back(button->text().toStdString());
        EXPECT_EQ(button->size(), QSize(100, 28));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    widget().findChildren<QPushButton*>()[1]->click();
    EXPECT_EQ(clicked, std::vector<std::string>{"Beta"});
    // The text takes the full width and all the height below the top 36 points: 36 + 224 = 260.
    EXPECT_EQ(text().geometry(), QRect(0, 36, 520, 224));
    EXPECT_TRUE(text().font().fixedPitch() || text().font().family().contains("Mono"));

    window->replaceText("héllo wörld", 3);
    EXPECT_EQ(window->text(), "héllo wörld");
    EXPECT_EQ(window->caret(), 3);
    // A caret past the end is pulled back to it: 99 in a text of two characters becomes 2.
    window->replaceText("ab", 99);
    EXPECT_EQ(window->caret(), 2);
    // Replacing the text leaves nothing to undo, so an undo can't bring back earlier contents.
    EXPECT_FALSE(text().document()->isUndoAvailable());
    EXPECT_EQ(window->offset(), 0.0);
    widget().close();
    EXPECT_EQ(closed, 1);
}

TEST_F(HostWindowScenario, ScrollsByPixelsAndIsDrawn) {
    window->bringForward();
    std::string lines;
    // Far more lines than the 224-point text area shows. A scroll bar clamps its value to its
    // range, so a short text could not reach 37.
    for (int n = 1; n <= 200; ++n)
        lines += (n > 1 ? "\n" : "") + ("line " + std::to_string(n));
    window->replaceText(lines, 0);
    text().verticalScrollBar()->setValue(37);
    EXPECT_EQ(window->offset(), 37.0); // pixels, not lines
    // Back to the top, so that the picture doesn't depend on the scrolling above.
    text().verticalScrollBar()->setValue(0);
    window->replaceText("Kestrova self-test host\nhéllo wörld\nthe caret sits after \"wö\"", 36);
    window->focusText();
    keep(UI::Render::widget(widget()), "testhost");
}
