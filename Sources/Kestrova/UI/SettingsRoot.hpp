#pragma once
// The settings window's content: a sidebar of the panes this build has, and the detail area that
// builds the chosen pane afresh each time the choice changes. The root owns the window's
// navigation and, the first time it appears, points `SettingsNavBridge.select` at it.

#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QVBoxLayout;

namespace Kestrova::UI {

// The detail area: the current pane's view, made again on every change of the selection.
class PaneView final : public QWidget {
  public:
    explicit PaneView(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);
    // Always `fixed`, whatever the navigation says (an offscreen page).
    PaneView(std::shared_ptr<SettingsNav> navigation, std::optional<Pane> fixed, QWidget* parent = nullptr);
    // The view now shown, and how many have been built.
    QWidget* paneWidget() const { return pane_; }
    // The pane's own view (`GeneralPane`, `VimPane`…), inside its scroller.
    QWidget* paneContent() const;
    int builds() const { return builds_; }

  private:
    void rebuild();

    std::shared_ptr<SettingsNav> navigation_;
    std::optional<Pane> fixed_;
    std::shared_ptr<void> observation_;
    QVBoxLayout* layout_;
    QLabel* title_;
    QWidget* pane_ = nullptr;
    int builds_ = 0;
};

class SettingsRoot final : public QWidget {
  public:
    static constexpr int kSidebarWidth = 248;

    explicit SettingsRoot(QWidget* parent = nullptr);
    const std::shared_ptr<SettingsNav>& navigation() const { return navigation_; }
    QListWidget* sidebar() const { return sidebar_; }
    PaneView* paneView() const { return paneView_; }
    // The sidebar's panes, top to bottom.
    static std::vector<Pane> sidebarPanes();

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void selectCurrent();

    std::shared_ptr<SettingsNav> navigation_ = std::make_shared<SettingsNav>();
    std::shared_ptr<void> observation_;
    QListWidget* sidebar_;
    PaneView* paneView_;
    bool appeared_ = false;
};

} // namespace Kestrova::UI
