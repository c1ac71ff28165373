#pragma once
// The permission guide's panel content: which grant is asked for and how far along the user is,
// two numbered instructions beside a chip to drag the application from, a hint for a hidden list,
// and the restart row while one is offered. It keeps no state: everything comes from the guide's
// model, and it rebuilds on each published change; its two actions are handed in by the guide.

#include "Kestrova/Onboarding/PermissionGuide.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;

namespace Kestrova::UI {

class GlassButton;

// Where the application's bundle is dragged from. A press is taken without activating the panel
// or moving it; a drag hands the main bundle's URL, with its icon at 64 × 64 under the pointer,
// to the system's drag session, as a copy only. The system runs the drag; this returns at once.
class AppDragSource final : public QWidget {
  public:
    static constexpr double kImageSize = 64;
    explicit AppDragSource(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
    bool dragging_ = false; // the session has the pointer until the button comes up
};

// The program's icon over "Drag me", on a dashed tile, covered by the drag source.
class DragChip final : public QWidget {
  public:
    explicit DragChip(QWidget* parent = nullptr);
    AppDragSource* source() const { return source_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    AppDragSource* source_;
};

class PermissionGuideView final : public QWidget {
  public:
    static constexpr int kWidth = 460;

    PermissionGuideView(std::shared_ptr<PermissionGuideModel> model, std::function<void()> onClose,
                        std::function<void()> onReset, QWidget* parent = nullptr);
    ~PermissionGuideView() override;

    // What is shown now; absent parts are null.
    struct Parts {
        QLabel* header = nullptr;
        QAbstractButton* close = nullptr;
        DragChip* chip = nullptr;
        std::vector<QLabel*> instructions;
        QLabel* hint = nullptr;
        QWidget* restartRow = nullptr;
        QLabel* restartText = nullptr;
        GlassButton* reset = nullptr;
        GlassButton* restart = nullptr;
    };
    const Parts& parts() const { return parts_; }
    // The size the panel fits: 460 wide, as tall as the content.
    QSize fittingSize();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void build();

    std::shared_ptr<PermissionGuideModel> model_;
    PermissionGuideModel::Token token_;
    std::function<void()> onClose_, onReset_;
    Parts parts_;
    QWidget* content_ = nullptr;
};

// The view painting the guide's panel, once the panel exists and Qt draws it.
PermissionGuideView* permissionGuideView(const PermissionGuide& guide);

} // namespace Kestrova::UI
