#pragma once
// The settings window's content: the sidebar (search, the panes in groups or the search's hits,
// the permission card) beside the detail area, a header with the back and forward buttons and the
// current pane's title over the pane, built afresh each time the current pane changes. The root
// owns the window's navigation and search text and, every time it is shown, points
// `SettingsNavBridge.select` at its navigation.

#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/UI/PaneParts.hpp"
#include "Platform/Time.hpp"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Platform {
class Timer;
}

namespace Kestrova::UI {

// The detail area: the current pane's view, made again on every change of the current pane.
class PaneView final : public QWidget {
  public:
    explicit PaneView(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);
    // Always `fixed`, whatever the navigation says (an offscreen page).
    PaneView(std::shared_ptr<SettingsNav> navigation, std::optional<Pane> fixed, QWidget* parent = nullptr);
    // The view now shown, and how many have been built.
    QWidget* paneWidget() const { return pane_; }
    // The pane's own view (`GeneralPane`, `DebugPane`…), inside its scroller.
    QWidget* paneContent() const;
    int builds() const { return builds_; }

  private:
    void rebuild();

    std::shared_ptr<SettingsNav> navigation_;
    std::optional<Pane> fixed_;
    std::shared_ptr<void> observation_;
    QVBoxLayout* layout_;
    QWidget* pane_ = nullptr;
    std::optional<Pane> shown_;
    int builds_ = 0;
};

// One of the header's two history buttons: a symbol in a 36 × 32 frame, primary while enabled,
// tertiary when not; its key is Command plus `key`.
class NavButton final : public QAbstractButton {
  public:
    NavButton(std::string_view symbol, std::string_view label, char key, QWidget* parent = nullptr);
    char key() const { return key_; }
    QSize sizeHint() const override { return {36, 32}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString glyph_;
    char key_;
};

class DetailHeader final : public QWidget {
  public:
    static constexpr int kHeight = 60;

    explicit DetailHeader(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);
    NavButton* backButton() const { return back_; }
    NavButton* forwardButton() const { return forward_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    void refresh();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::shared_ptr<SettingsNav> navigation_;
    std::shared_ptr<void> observation_;
    NavButton* back_;
    NavButton* forward_;
    QLabel* title_;
    QLabel* subtitle_;
};

// A pane's row in the sidebar: its tile and title, the selection look while it is current, and
// for General the warning triangle while a permission is missing.
class SidebarRow final : public QAbstractButton {
  public:
    static constexpr int kHeight = 34;

    SidebarRow(Pane pane, QWidget* parent = nullptr);
    Pane pane() const { return pane_; }
    bool isCurrent() const { return current_; }
    bool showsWarning() const { return warning_; }
    void setState(bool current, bool warning);
    QSize sizeHint() const override { return {200, kHeight}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Pane pane_;
    bool current_ = false, warning_ = false;
};

// The card at the sidebar's foot: whether both permissions are granted; while one is missing, a
// click opens General.
class StatusCard final : public QWidget {
  public:
    explicit StatusCard(QWidget* parent = nullptr);
    void setGranted(bool granted);
    bool granted() const { return granted_; }
    QString firstLine() const;
    QString secondLine() const;
    QColor dotColor() const;
    std::function<void()> onClick;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool granted_ = true;
};

class Sidebar final : public QWidget {
  public:
    static constexpr Platform::Duration kProbeInterval = Platform::seconds(2);

    // `query` reads the root's search text and `setQuery` writes it.
    Sidebar(std::shared_ptr<SettingsNav> navigation, std::function<QString()> query,
            std::function<void(const QString&)> setQuery, QWidget* parent = nullptr);
    ~Sidebar() override;

    QLineEdit* searchField() const { return search_; }
    QAbstractButton* clearButton() const { return clear_; }
    // The rows shown now, top to bottom (the groups, or the hits).
    std::vector<SidebarRow*> rows() const;
    SidebarRow* row(Pane pane) const;
    // The "No results" line, while the search finds nothing.
    QLabel* noResults() const { return noResults_; }
    StatusCard* status() const { return status_; }
    bool permissionsOK() const { return permissionsOK_; }
    bool probing() const { return timer_ != nullptr; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void rebuildList();
    void refreshRows();
    void probe();

    std::shared_ptr<SettingsNav> navigation_;
    std::function<QString()> query_;
    std::function<void(const QString&)> setQuery_;
    std::shared_ptr<void> observation_;
    QLineEdit* search_;
    QAbstractButton* clear_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QLabel* noResults_ = nullptr;
    StatusCard* status_;
    std::unique_ptr<Platform::Timer> timer_;
    bool permissionsOK_;
    bool debugListed_;
    bool shownBefore_ = false;
};

class SettingsRoot final : public QWidget {
  public:
    static constexpr int kSidebarWidth = 248;
    static constexpr int kMinimumWidth = 900, kMinimumHeight = 600;

    explicit SettingsRoot(QWidget* parent = nullptr);
    ~SettingsRoot() override;
    const std::shared_ptr<SettingsNav>& navigation() const { return navigation_; }
    const QString& query() const { return query_; }
    Sidebar* sidebar() const { return sidebar_; }
    DetailHeader* header() const { return header_; }
    PaneView* paneView() const { return paneView_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::shared_ptr<SettingsNav> navigation_ = std::make_shared<SettingsNav>();
    QString query_;
    Sidebar* sidebar_;
    DetailHeader* header_;
    PaneView* paneView_;
    bool appeared_ = false;
    unsigned long long appearanceToken_ = 0;
};

} // namespace Kestrova::UI
