#pragma once
// The test host's window, as the host drives it: a titled, closable window of 520 x 260 with the
// buttons "Alpha", "Beta" and "Gamma" in a strip along its top and, below them, a vertically
// scrolling plain-text view in a monospaced face. The toolkit that shows it builds it (a Qt window
// in the program, elements of a second application on the simulated desktop, memory alone in a
// scenario without either). All calls on the host's main thread; texts in UTF-8, positions in
// UTF-16 units.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Kestrova {

class TestHostWindow {
  public:
    static constexpr double width = 520, height = 260, stripHeight = 36;
    static constexpr const char* title = "Kestrova self-test host";
    static constexpr const char* buttonTitles[] = {"Alpha", "Beta", "Gamma"};

    // What the window tells the host, on the host's main thread.
    struct Callbacks {
        std::function<void(const std::string& title)> clicked;
        std::function<void()> willClose;
    };

    virtual ~TestHostWindow() = default;
    // The host becomes the active application even while another one is, and the window key and
    // front.
    virtual void bringForward() = 0;
    // The text view takes the keyboard focus.
    virtual void focusText() = 0;
    virtual std::string text() = 0;
    virtual long long caret() = 0; // the start of the selection
    // The whole text replaced; the caret at `caret` (within the text) with nothing selected, and
    // no undo step left.
    virtual void replaceText(const std::string& text, long long caret) = 0;
    // The vertical offset of the text in its scroll view, in points; absent without a scroll view.
    virtual std::optional<double> offset() = 0;
};

using TestHostWindowMaker = std::function<std::unique_ptr<TestHostWindow>(TestHostWindow::Callbacks)>;

// The window a host of this world makes (the program's toolkit installs its own); without one,
// the window held in memory.
TestHostWindowMaker testHostWindowMaker();
void installTestHostWindowMaker(TestHostWindowMaker maker);

// The window held in memory alone: no toolkit and no desktop, a text, a caret and the click
// callbacks a test presses. Its offset is always 0.
class MemoryTestHostWindow final : public TestHostWindow {
  public:
    explicit MemoryTestHostWindow(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}
    void bringForward() override { ++broughtForward; }
    void focusText() override { textFocused = true; }
    std::string text() override { return text_; }
    long long caret() override { return caret_; }
    void replaceText(const std::string& text, long long caret) override;
    std::optional<double> offset() override { return 0.0; }

    // As the user does.
    void press(const std::string& title) { callbacks_.clicked(title); }
    void close() { callbacks_.willClose(); }
    int broughtForward = 0;
    bool textFocused = false;

  private:
    Callbacks callbacks_;
    std::string text_;
    long long caret_ = 0;
};

} // namespace Kestrova
