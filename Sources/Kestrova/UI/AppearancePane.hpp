#pragma once
// The Appearance pane: whether and where the mode indicator shows and how it looks, with an
// animated preview at the top, and how Click mode's labels look. Every control writes its defaults
// key at once; there is no model and no apply step.
//
// A change, whoever makes it, is shown in place: the preview takes the new settings, rows that
// come and go are shown or hidden, rows are enabled or not, and the controls show the new values.
// Only the row of colour pickers is ever built again, by the reset, so a slider being dragged or a
// field being used is never replaced under the pointer.

#include "Kestrova/Indicator/IndicatorRouter.hpp"
#include "Kestrova/UI/IslandPreview.hpp"
#include "Kestrova/UI/PaneParts.hpp"

#include <QPointer>

#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;

namespace Kestrova::UI {

class HexColorPicker;
class SegmentedControl;
class Slider;
class ThemeTile;

class AppearancePane final : public PaneBody {
  public:
    struct Theme {
        std::string_view id, title;
    };
    static constexpr Theme kThemes[] = {
        {"original", "Original"}, {"dark", "Dark"}, {"light", "Light"}, {"custom", "Custom"}};

    // What the settings' strings mean for the preview: "small" 0.85, "large" 1.3, any other 1.0;
    // a placement that is none of the three is auto; only "compact" is compact.
    static double scale(std::string_view size);
    static IndicatorPlacement placement(std::string_view raw);
    static bool compact(std::string_view style);
    static std::string_view placementDescription(IndicatorPlacement placement);
    // The preview's settings as the defaults hold them now.
    static IslandPreview::Fields previewFields();

    explicit AppearancePane(QWidget* parent = nullptr);

    // The Reset button's action: the custom look's shipped values, in order, then pickers that
    // start from them. The theme and the label size stay.
    void resetTheme();

    struct Parts {
        IslandPreview* preview = nullptr;
        Switch* showHUD = nullptr;
        SegmentedControl* placement = nullptr;
        QLabel* placementHelp = nullptr;
        QWidget* menuBarRow = nullptr;
        SegmentedControl* style = nullptr;
        SegmentedControl* size = nullptr;
        Switch* showKeys = nullptr;
        Switch* hintBar = nullptr;
        Switch* pulse = nullptr;
        std::vector<ThemeTile*> tiles;
        Slider* fontSize = nullptr;
        QWidget* pickerRow = nullptr;
        std::vector<HexColorPicker*> pickers; // text, background, border; the current ones
        Slider* radius = nullptr;
        Slider* opacity = nullptr;
        QAbstractButton* reset = nullptr;
        // The indicator section's rows 1 to 9 and the label section's 1 to 6, in order.
        std::vector<QWidget*> indicatorRows, labelRows;
    };
    const Parts& parts() const { return parts_; }
    // How many times the picker row has been built.
    int pickerBuilds() const { return pickerID_; }

  private:
    void buildIndicatorSection();
    void buildLabelSection();
    void buildPickers();
    void refresh();

    Parts parts_;
    QWidget* pickerHolder_ = nullptr;
    int pickerID_ = 0; // the identity of the picker row: a new one builds new pickers
};

} // namespace Kestrova::UI
