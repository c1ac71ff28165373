#pragma once
// The About pane: the name and version (seven clicks on the version line show or hide the Debug
// pane), the web site, the update controls and the two ways to send feedback. It writes
// `debugMenuEnabled`; the update switches are the framework's own settings, written through its
// updater. Its rows are laid out again whenever the updater announces a change, and its click
// counter and note start afresh with each pane built.

#include "Kestrova/Settings/AboutInfo.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;

namespace Kestrova::UI {

class AboutPane final : public PaneBody {
  public:
    explicit AboutPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);
    ~AboutPane() override;

    // A click on the version line.
    void versionTapped();
    int versionClicks() const { return clicks_.clicks; }
    const std::optional<std::string>& debugNote() const { return debugNote_; }
    // How strongly the note shows now (0 while it fades in from nothing, 1 once it is in).
    double noteOpacity() const;

    struct Parts {
        QLabel* version = nullptr;
        QLabel* note = nullptr;
        QLabel* website = nullptr;
        QWidget* manualRow = nullptr; // without an updater
        QLabel* download = nullptr;
        QAbstractButton* checkNow = nullptr; // with one
        QLabel* lastChecked = nullptr;
        Switch* automaticChecks = nullptr;
        Switch* automaticDownloads = nullptr;
        QAbstractButton* reportBug = nullptr;
        QAbstractButton* suggestFeature = nullptr;
    };
    const Parts& parts() const { return parts_; }
    int builds() const { return builds_; }

  private:
    void build();
    void setNote(std::optional<std::string> note);
    void noteFrame();

    std::shared_ptr<SettingsNav> navigation_;
    AboutInfo::VersionClicks clicks_;
    std::optional<std::string> debugNote_;
    std::string noteShown_; // the text drawn while the note fades out
    Timed noteOpacity_{0.35, Curve::easeInOut, 0};
    Ticker fading_;
    std::shared_ptr<void> observation_;
    Parts parts_;
    int builds_ = 0;
};

} // namespace Kestrova::UI
