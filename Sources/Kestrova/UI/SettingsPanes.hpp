#pragma once
// The General, Vim, Apps and Moves panes of the settings window. Each is built afresh whenever its
// entry is shown; bound controls write their defaults key at once and follow the defaults-changed
// notification, so there is no apply step.

#include "Kestrova/UI/PaneParts.hpp"
#include "Kestrova/UI/ShortcutRecorder.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Workspace.hpp"

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;

namespace Kestrova::UI {

class GeneralPane final : public PaneBody {
  public:
    static constexpr Platform::Duration kRefreshInterval = Platform::milliseconds(1500);

    explicit GeneralPane(QWidget* parent = nullptr);
    ~GeneralPane() override;

    bool trusted() const { return trusted_; }
    bool listening() const { return listening_; }
    bool needsRestart() const { return needsRestart_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool on);
    // The trailing control of a permission row: the Granted badge, or a prominent Grant… button.
    static QWidget* permissionControl(bool ok, std::function<void()> grant);

    struct Parts {
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        QAbstractButton* grantAccessibility = nullptr; // absent while granted
        QAbstractButton* grantInputMonitoring = nullptr;
        QAbstractButton* restart = nullptr;      // the Restart needed row's
        QAbstractButton* resetEntries = nullptr; // the troubleshooting row's
        QAbstractButton* troubleRestart = nullptr;
        QLabel* permissionsFooter = nullptr;
        QLabel* privacyFooter = nullptr;
        Switch* launchAtLogin = nullptr;
        Switch* showInMenuBar = nullptr;
        Switch* analytics = nullptr;
        Switch* sounds = nullptr;
    };
    const Parts& parts() const { return parts_; }
    bool refreshing() const { return timer_ != nullptr; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void build();
    void refresh();

    bool trusted_, listening_, needsRestart_, launchAtLogin_;
    std::unique_ptr<Platform::Timer> timer_;
    Parts parts_;
};

class VimPane final : public PaneBody {
  public:
    explicit VimPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);

    struct Parts {
        Switch* vimEnabled = nullptr;
        Switch* nonTextVim = nullptr;
        QComboBox* layout = nullptr;
        Switch* enterWithEsc = nullptr;
        ShortcutRecorder* shortcut = nullptr;
        Switch* shortcutEnabled = nullptr;
        Switch* doubleEscape = nullptr;
        std::vector<QAbstractButton*> escapeSegments; // "⌘" "⌥" "⌃" "⇧" "Off"
        QAbstractButton* resetEscLearned = nullptr;
        Switch* blockCursor = nullptr;
        Switch* clipboard = nullptr;
        QSpinBox* shiftWidth = nullptr;
        QLabel* shiftWidthTitle = nullptr;
        Switch* useTabs = nullptr;
        std::vector<PaneLink*> links;
    };
    const Parts& parts() const { return parts_; }

  private:
    void fillLayouts();
    void follow();

    Parts parts_;
};

struct AppInfo {
    std::string id;
    std::string name;
    bool operator==(const AppInfo&) const = default;
};

class AppsPane final : public PaneBody {
  public:
    explicit AppsPane(QWidget* parent = nullptr);

    void reload();
    std::vector<AppInfo> filtered() const;
    std::vector<AppInfo> runningCandidates() const;
    void setStrategy(const std::string& bundle, const std::string& value);
    void setClickIgnored(const std::string& bundle, bool ignored);
    void remove(const std::string& bundle);
    void chooseApp();
    void add(const AppInfo& app);
    static std::string name(const std::string& bundle);
    static Platform::Icon icon(const std::string& bundle);
    // The engine a row's picker shows.
    std::string shownStrategy(const std::string& bundle) const;

    const std::vector<AppInfo>& apps() const { return apps_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* addButton() const { return addButton_; }
    QMenu* addMenu() const { return addMenu_; }
    // The row of an application while it is listed: its engine picker, Click switch and menu.
    QComboBox* enginePicker(const std::string& bundle) const;
    Switch* clickSwitch(const std::string& bundle) const;
    QMenu* rowMenu(const std::string& bundle) const;
    // The picture the application's row shows.
    std::optional<QImage> shownIcon(const std::string& bundle) const;
    // The empty state's title and description, when it is shown.
    std::optional<std::pair<QString, QString>> emptyState() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void buildList();
    void buildAddMenu();

    std::map<std::string, std::string> strategies_;
    std::set<std::string> ignoredVim_, ignoredClick_;
    std::vector<AppInfo> apps_;
    QLineEdit* search_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QWidget* list_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
};

class MovesPane final : public PaneBody {
  public:
    struct Item {
        std::string_view keys, description;
        bool operator==(const Item&) const = default;
    };
    struct Group {
        std::string_view id;
        std::vector<Item> items;
    };
    static const std::vector<Group>& groups();
    // The groups with the rows `search` matches, groups without one left out.
    static std::vector<Group> matching(const std::string& search);

    explicit MovesPane(QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    // The groups shown now.
    const std::vector<Group>& shown() const { return shown_; }

  private:
    void showMatches();

    QLineEdit* search_;
    std::vector<Group> shown_;
    std::vector<QWidget*> sections_;
};

} // namespace Kestrova::UI
