#pragma once
// The Safari pane: whether the extension is on in Safari and how to turn it on, the switch for its
// keys, the main keys it offers, the look of its link hints, and sharing Safari's bookmarks with
// it. It owns a `SafariPaneModel` for as long as it lives and writes only `safariEnabled` and
// `safariBookmarks`; its rows are laid out again whenever what they show changes.

#include "Kestrova/Settings/SafariPaneModel.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace Kestrova::UI {

class SafariPane final : public PaneBody {
  public:
    explicit SafariPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);
    ~SafariPane() override;

    const std::shared_ptr<SafariPaneModel>& model() const { return model_; }

    struct Parts {
        QLabel* headline = nullptr;
        QLabel* detail = nullptr;
        QAbstractButton* turnOn = nullptr; // "Turn On in Safari…", unless the extension is on
        Switch* enabled = nullptr;         // only while the extension is on
        std::vector<QLabel*> steps;        // the three set-up steps' texts, while it is not
        std::vector<std::vector<std::string>> keyCaps;
        std::vector<LabelChip*> chips;
        PaneLink* labelCharacters = nullptr;
        PaneLink* labelColors = nullptr;
        Switch* bookmarks = nullptr;
        QWidget* accessRow = nullptr; // "Full Disk Access needed", while sharing is on and unreadable
        QAbstractButton* openAccess = nullptr;
        QAbstractButton* checkAgain = nullptr;
    };
    const Parts& parts() const { return parts_; }
    // The texts the pane shows, top to bottom.
    std::vector<std::string> shownTexts() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Shape {
        SafariBridge::ExtensionState state;
        bool enabled, bookmarks, readable;
        std::string alphabet, theme;
        bool operator==(const Shape&) const = default;
    };
    static Shape currentShape(const SafariPaneModel& model);
    void build();
    void follow();

    std::shared_ptr<SettingsNav> navigation_;
    std::shared_ptr<SafariPaneModel> model_;
    std::shared_ptr<void> observation_;
    Shape shape_;
    Parts parts_;
};

} // namespace Kestrova::UI
