#pragma once
// An information symbol whose tip opens once the pointer has rested on it for 0.15 s and closes
// 0.1 s after the pointer has left; each enter or leave replaces the change still pending, so a
// quick pass opens nothing. The delays run on the main queue's clock.

#include "Platform/Dispatch.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Kestrova::UI {

class HoverTip final : public QWidget {
  public:
    static constexpr Platform::Duration kOpenDelay = Platform::milliseconds(150);
    static constexpr Platform::Duration kCloseDelay = Platform::milliseconds(100);

    // Takes `content` as the tip.
    explicit HoverTip(QWidget* content, QWidget* parent = nullptr);
    ~HoverTip() override;
    bool shown() const { return shown_; }
    // The popover: the tip, 300 points wide, inset by 14 on its glass, above the symbol with its
    // arrow pointing down at it.
    QWidget* popover() const { return popover_.get(); }
    void hovering(bool inside);
    QSize sizeHint() const override { return {18, 18}; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void setShown(bool shown);

    bool shown_ = false;
    std::shared_ptr<Platform::Cancellable> pending_;
    std::unique_ptr<QWidget> popover_;
};

// The Include Shift tip: what Hyper gives with and without Shift on the same key.
class ShiftTip final : public QWidget {
  public:
    explicit ShiftTip(bool includeShift, QWidget* parent = nullptr);
    // Whether the orange warning line is there.
    bool warns() const { return warning_ != nullptr; }

  private:
    QWidget* warning_ = nullptr;
};

} // namespace Kestrova::UI
