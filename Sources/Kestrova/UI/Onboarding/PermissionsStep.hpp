#pragma once
// The permissions step's panel: one row per grant with "Granted" or a "Grant…" button that starts
// the permission guide, probed when the panel is made (so the first frame is right) and again
// every second while it is shown, and "Restart Kestrova to apply" below the card while a grant is
// on but needs a new process. The step writes no settings.

#include "Platform/Dispatch.hpp"

#include <QWidget>

#include <memory>

class QAbstractButton;

namespace Kestrova::UI {

class GlassButton;
class GrantedBadge;

class PermissionsPanel final : public QWidget {
  public:
    static constexpr Platform::Duration kRefreshInterval = Platform::seconds(1);
    static constexpr int kWidth = 560;
    // The restart button's centre stands this far below the card's bottom edge.
    static constexpr int kRestartDrop = 52;

    explicit PermissionsPanel(QWidget* parent = nullptr);
    ~PermissionsPanel() override;

    bool accessibility() const { return accessibility_; }
    bool input() const { return input_; }
    bool needsRestart() const { return needsRestart_; }
    bool refreshing() const { return timer_ != nullptr; }

    // What is shown now; a granted row has its badge and no button.
    struct Parts {
        QWidget* card = nullptr;
        GlassButton* grantAccessibility = nullptr;
        GlassButton* grantInput = nullptr;
        GrantedBadge* accessibilityBadge = nullptr;
        GrantedBadge* inputBadge = nullptr;
        GlassButton* restart = nullptr;
    };
    const Parts& parts() const { return parts_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build();
    void refresh();
    void placeRestart();

    bool accessibility_, input_, needsRestart_;
    Parts parts_;
    QWidget* rows_ = nullptr;
    std::unique_ptr<Platform::Timer> timer_; // while shown
};

} // namespace Kestrova::UI
