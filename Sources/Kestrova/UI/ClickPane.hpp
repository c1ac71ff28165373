#pragma once
// The Click pane: a live preview of the labels, the Click shortcut, what a typed label does, the
// extra targets, the label characters and how thoroughly browser pages are searched. Every control
// writes its setting at once; a change of a setting updates what shows it where it stands, so the
// field being typed in is never made again.

#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::UI {

class ClickPreview;
class SegmentedControl;
class ShortcutRecorder;
class SymbolButton;
class TargetTile;
class TextField;

class ClickPane final : public PaneBody {
  public:
    // Upper-cased, the letters and numbers of `alphabet` each once (grapheme clusters, as Click
    // mode walks them): none gives none, one gives that one alone, more give the first followed
    // by each of the next seven.
    static std::vector<std::string> previewLabels(std::string_view alphabet);
    // "Original", "Dark", "Light" or "Custom"; anything else is "Original".
    static std::string themeTitle(std::string_view theme);
    // "Original · 11 pt": the link row's subtitle for the stored theme and size.
    static std::string lookSubtitle();
    // The preview's label size: Click mode's, never below 9.
    static double previewFontSize();
    static const std::vector<Preset>& presets();

    explicit ClickPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);

    struct Parts {
        ClickPreview* preview = nullptr;
        ShortcutRecorder* shortcut = nullptr;
        Switch* clickAuto = nullptr;
        Switch* chain = nullptr;
        Switch* startInSearch = nullptr;
        TargetTile* menuBar = nullptr;
        TargetTile* dock = nullptr;
        TextField* alphabet = nullptr;
        SymbolButton* presets = nullptr;
        SegmentedControl* exhaustive = nullptr;
        PaneLink* look = nullptr;
    };
    const Parts& parts() const { return parts_; }

  private:
    void follow();

    Parts parts_;
};

} // namespace Kestrova::UI
