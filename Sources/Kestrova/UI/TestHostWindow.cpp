/*
 * Puts a Qt window behind the TestHostWindow interface: three buttons in a strip and a text view
 * below. Clicks and the closing of the window go out through the callbacks given at construction,
 * while the text, caret and scroll offset are read from the text view when asked for. The factory
 * hands out the interface alone, and testHostWidget finds the widget again through a dynamic cast.
 */
#include "Kestrova/UI/TestHostWindow.hpp"

#include "Kestrova/UI/Look.hpp"
#include "Platform/Application.hpp"
#include "Platform/Utf.hpp"

#include <QCloseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace Kestrova::UI {

namespace {

constexpr int kButtonWidth = 100, kButtonHeight = 28;
// Each left edge is the one before plus the button width of 100 and a gap of 10, so a new width
// has to be carried over here by hand.
constexpr int kButtonX[] = {10, 120, 230};

class HostWidget final : public QWidget {
  public:
    explicit HostWidget(std::function<void()> willClose) : willClose_(std::move(willClose)) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (willClose_) willClose_();
        event->accept();
    }
    void resizeEvent(QResizeEvent*) override {
        // The buttons keep their distance from the top; the text fills the rest.
        if (auto* text = findChild<QTextEdit*>())
            text->setGeometry(0, int(TestHostWindow::stripHeight), width(),
                              std::max(0, height() - int(TestHostWindow::stripHeight)));
    }

  private:
    std::function<void()> willClose_;
};

class QtTestHostWindow final : public TestHostWindow {
  public:
    explicit QtTestHostWindow(Callbacks callbacks) : widget_(std::move(callbacks.willClose)) {
        widget_.setWindowTitle(TestHostWindow::title);
        widget_.setGeometry(200, 400, int(TestHostWindow::width), int(TestHostWindow::height));
        for (size_t i = 0; i < std::size(kButtonX); ++i) {
            auto* button = new QPushButton(TestHostWindow::buttonTitles[i], &widget_);
            button->setGeometry(kButtonX[i], 4, kButtonWidth, kButtonHeight);
            QObject::connect(
                button, &QPushButton::clicked,
                [clicked = callbacks.clicked, title = std::string(TestHostWindow::buttonTitles[i])] {
                    // The title is captured as an owned string and the callback is copied for each
                    // button, so neither depends on the constructor's argument later.
                    if (clicked) clicked(title);
                });
        }
        text_ = new QTextEdit(&widget_);
        text_->setAcceptRichText(false); // plain text; no quotes, dashes or corrections of its own
        text_->setFont(Look::font(Font{14, FontWeight::Regular, FontDesign::Monospaced}));
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->setGeometry(0, int(stripHeight), int(width), int(height - stripHeight));
    }

    void bringForward() override {
        widget_.show();
        widget_.raise();
        widget_.activateWindow();
        Platform::application().activateIgnoringOtherApps();
    }
    void focusText() override { text_->setFocus(Qt::OtherFocusReason); }
    std::string text() override { return text_->toPlainText().toStdString(); }
    // With a selection this is its lower end, whichever way it was made, counted in UTF-16 units
    // as Qt counts them.
    long long caret() override { return text_->textCursor().selectionStart(); }
    void replaceText(const std::string& text, long long caret) override {
        text_->setPlainText(QString::fromStdString(text));
        // The length is taken from the view after the text is set, in the same UTF-16 units as the
        // caret. In a text of 5 units a caret of 20 becomes 5 and one of -1 becomes 0; the cursor
        // would not accept a position outside the document.
        auto length = static_cast<long long>(text_->toPlainText().size());
        auto cursor = text_->textCursor();
        cursor.setPosition(static_cast<int>(std::clamp<long long>(caret, 0, length)));
        text_->setTextCursor(cursor);
        // An undo after this cannot reach back past the text just set.
        text_->document()->clearUndoRedoStacks();
    }
    std::optional<double> offset() override { return double(text_->verticalScrollBar()->value()); }

    QWidget& widget() { return widget_; }

  private:
    HostWidget widget_;
    // Owned by widget_ as its Qt child, so it lives as long as the window.
    QTextEdit* text_ = nullptr;
};

} // namespace

std::unique_ptr<TestHostWindow> makeTestHostWindow(TestHostWindow::Callbacks callbacks) {
    return std::make_unique<QtTestHostWindow>(std::move(callbacks));
}

QWidget* testHostWidget(TestHostWindow& window) {
    auto* qt = dynamic_cast<QtTestHostWindow*>(&window);
    return qt ? &qt->widget() : nullptr;
}

} // namespace Kestrova::UI
