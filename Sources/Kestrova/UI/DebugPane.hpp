#pragma once
// The hidden Debug pane: this copy's version and update state, the development-build switch and
// the update check, the engine in the last used application with its engine picker, the raw
// permission and Safari signals, and the tools (onboarding replay, the statistics queue, the
// self-test and the live lab, the captures, the logs and files), then the row that hides the pane.
//
// Everything shown comes from its `DebugModel` (made with the pane, refreshed every 1.5 s), the
// updater and the user defaults; the rows are laid out again when one of them changes what is
// shown. The pane's own state (the self-test's, the live lab's picks, the Copy label) starts afresh
// with every pane built, and every answer that comes later (the self-test's report, the end of a
// Copy, the reveals after a capture) holds the pane weakly and does nothing once it is gone.

#include "Kestrova/Settings/DebugModel.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <QLabel>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QAbstractButton;
class QComboBox;
class QSpinBox;

namespace Kestrova::UI {

// Text shown verbatim in the monospaced callout face, secondary, selectable, on at most two lines
// broken anywhere, with the middle cut out when it needs more.
class MonoLabel final : public QLabel {
  public:
    static constexpr int kLines = 2;
    explicit MonoLabel(std::string text, QWidget* parent = nullptr);
    const std::string& fullText() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString fitted(int width) const;
    std::string text_;
};

class DebugPane final : public PaneBody {
  public:
    struct SelfTestState {
        enum class Stage { idle, running, done };
        Stage stage = Stage::idle;
        int passed = 0, failed = 0; // for `done`
        static SelfTestState done(int passed, int failed) { return {Stage::done, passed, failed}; }
        bool operator==(const SelfTestState& other) const {
            return stage == other.stage && (stage != Stage::done || (passed == other.passed && failed == other.failed));
        }
    };
    static constexpr Platform::Duration kCopiedFor = Platform::milliseconds(1500);
    static constexpr Platform::Duration kRevealAfterIndicators = Platform::milliseconds(8000);
    static constexpr Platform::Duration kRevealAfterPages = Platform::milliseconds(6000);

    explicit DebugPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);
    ~DebugPane() override;

    // The main bundle's information-list string for `key`, else "?".
    static std::string info(const std::string& key);
    static std::string selfTestText(const SelfTestState& state);
    // The PASS and FAIL lines of a self-test report, counted from their very start.
    static SelfTestState counted(const std::string& report);
    // The report file a live-lab request writes, in the support folder.
    static std::string liveReport(const std::string& request);
    static std::string liveRunRequest(const std::string& target, int count);
    static std::string liveTraceRequest(const std::string& target, int count);
    // The live lab's targets as the picker lists them: (key, label), by key.
    static std::vector<std::pair<std::string, std::string>> liveTargetEntries();

    // The rows' actions, as their buttons run them.
    void runSelfTest();
    void runLiveLab();
    void runTrace();
    void copyDiagnostics();
    void captureIndicators();
    void capturePages();

    const std::shared_ptr<DebugModel>& model() const { return model_; }
    const SelfTestState& selfTest() const { return selfTest_; }
    const std::string& liveTarget() const { return liveTarget_; }
    int liveCount() const { return liveCount_; }
    const std::optional<std::string>& liveRequest() const { return liveRequest_; }
    bool copied() const { return copied_; }
    void setLiveTarget(std::string key);
    void setLiveCount(int count);

    struct Parts {
        QLabel* version = nullptr;
        QLabel* buildType = nullptr;
        QLabel* updates = nullptr;
        Switch* devBuilds = nullptr;
        QLabel* checkDescription = nullptr;
        QAbstractButton* checkNow = nullptr;
        MonoLabel* feed = nullptr;
        QLabel* lastAppHint = nullptr; // without a last application
        QLabel* lastAppName = nullptr;
        QComboBox* engine = nullptr;
        QLabel* routeDescription = nullptr;
        QLabel* routeEngine = nullptr; // with a route of the last application
        QLabel* routeAge = nullptr;
        QLabel* noRoute = nullptr;
        // Each signal row's title and its content (a flag or a monospaced text).
        std::vector<std::pair<QString, QWidget*>> permissionRows, safariRows;
        QLabel* lastCommand = nullptr;
        QAbstractButton* safariRefresh = nullptr;
        QAbstractButton* startOnboarding = nullptr;
        QWidget* sends = nullptr;
        QLabel* pending = nullptr;
        MonoLabel* newest = nullptr;
        QAbstractButton* sendNow = nullptr;
        QLabel* selfTestDescription = nullptr;
        QAbstractButton* selfTestReport = nullptr;
        QAbstractButton* selfTestRun = nullptr;
        QComboBox* liveTargetPicker = nullptr;
        QSpinBox* liveCountStepper = nullptr;
        QLabel* liveCountLabel = nullptr;
        QWidget* liveGroup = nullptr;
        QAbstractButton* liveReport = nullptr;
        QAbstractButton* runLiveLab = nullptr;
        QAbstractButton* runTrace = nullptr;
        QAbstractButton* captureIndicators = nullptr;
        QAbstractButton* capturePages = nullptr;
        QAbstractButton* copy = nullptr;
        QAbstractButton* openLog = nullptr;
        QAbstractButton* showFolder = nullptr;
        QAbstractButton* hide = nullptr;
        std::vector<QString> headers;
    };
    const Parts& parts() const { return parts_; }
    QAbstractButton* hideButton() const { return parts_.hide; }
    // How many times the rows were laid out.
    int builds() const { return builds_; }

    // A flag row's content for a Boolean: a 7 × 7 dot and "Yes" or "No".
    static QWidget* flag(bool on);
    // "true" and "false" exactly as a Boolean flag; any other text as `mono`.
    static QWidget* flag(const std::string& value);
    static MonoLabel* mono(const std::string& text);

  private:
    void changed();
    void build();
    std::string shownState() const;
    void thisCopy();
    void developmentBuilds();
    void currentApp();
    FormSection* signalSection(std::string_view header, const std::vector<DebugModel::Signal>& shown,
                       std::vector<std::pair<QString, QWidget*>>& rows, std::optional<std::string_view> footer);
    void safari();
    void onboarding();
    void statistics();
    void tests();
    void captures();
    void logs();
    void hideRow();
    void startLive(std::string request);
    void revealLater(Platform::Duration delay);

    std::weak_ptr<SettingsNav> navigation_;
    std::shared_ptr<DebugModel> model_;
    std::vector<std::shared_ptr<void>> observations_;
    SelfTestState selfTest_;
    std::string liveTarget_ = "textedit";
    int liveCount_ = 50;
    std::optional<std::string> liveRequest_;
    bool copied_ = false;
    bool rebuildQueued_ = false;
    std::string shown_; // what the rows show, to lay them out only when it changes
    Parts parts_;
    int builds_ = 0;
};

} // namespace Kestrova::UI
