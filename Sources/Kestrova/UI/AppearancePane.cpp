/*
 * Builds the two sections of the appearance settings and keeps them in step with the stored
 * preferences. The constructor makes all rows once; from then on refresh() copies the settings
 * into the preview, the help text, the tile selection and the state of the rows. Controls write to
 * the preferences and not to each other, so a change reaches the rest of the pane through
 * refresh(). The row lists are addressed by position there, which makes the order in which rows
 * are added part of the contract. The colour pickers are the exception: they are replaced as a
 * group by buildPickers().
 */
#include "Kestrova/UI/AppearancePane.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Indicator/MenuBarIcon.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Render.hpp"
#include "Kestrova/UI/ThemeTile.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

Prefs& prefs() {
    return Prefs::shared();
}

constexpr int kSliderWidth = 260;
// Each name is used twice, for the icon image and to look up the label under it.
constexpr std::string_view kGlyphModes[] = {"NORMAL", "INSERT", "VISUAL", "CLICK", "SCROLL"};

// The status item's image for one mode, as the menu bar shows it, drawn each time in the colours
// of the current appearance.
class MenuBarIconView final : public QWidget {
  public:
    MenuBarIconView(std::string_view mode, QWidget* parent)
        : QWidget(parent), icon_(MenuBarIcon::image(15, std::string(mode))) {
        // Rounded up, so that an image with a fractional size is not cut off at the right or
        // bottom edge.
        setFixedSize(static_cast<int>(std::ceil(icon_.size.width)),
                     static_cast<int>(std::ceil(icon_.size.height)));
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Qt does not dim custom painting by itself, so the icons fade here when refresh()
        // disables their row.
        if (!isEnabled()) painter.setOpacity(0.45);
        // At the pixels per point where this paint lands (a Retina screen, a 2× capture).
        painter.drawImage(QPointF(0, 0),
                          Render::menuBarIcon(icon_, std::max(1.0, painter.deviceTransform().m11())));
    }

  private:
    MenuBarIcon::Image icon_;
};

QWidget* glyphColumns() {
    auto* row = new QWidget;
    auto* columns = boxLayout<QHBoxLayout>(row, {0, 0, 0, 0}, 10);
    for (auto mode : kGlyphModes) {
        auto* column = new QWidget(row);
        auto* stack = boxLayout<QVBoxLayout>(column, {0, 0, 0, 0}, 4);
        stack->addWidget(new MenuBarIconView(mode, column), 0, Qt::AlignHCenter);
        auto* name = secondaryLabel(HUDKind::of(mode).name, column);
        name->setFont(Look::font(TextStyle::caption2));
        name->setAlignment(Qt::AlignHCenter);
        stack->addWidget(name, 0, Qt::AlignHCenter);
        columns->addWidget(column, 0, Qt::AlignVCenter);
    }
    return row;
}

QLabel* sizeLetter(TextStyle style) {
    auto* letter = new QLabel("A");
    letter->setFont(Look::font(style, FontWeight::Semibold));
    return letter;
}

Slider* sized(Slider* slider) {
    slider->setFixedWidth(kSliderWidth);
    return slider;
}

// An unset preference gives the fallback. Nothing is written, so it stays unset until the user
// chooses something.
std::string stored(Setting<std::string> setting, std::string_view fallback) {
    return prefs()[setting].value_or(std::string(fallback));
}

// A segmented picker over a string setting, each segment tagged with the string it writes; a
// stored string that is none of the tags chooses no segment and stays as it is.
struct Choice {
    std::string_view title, tag;
};
// Both lambdas keep their own copy of the choices, since they run after this function has
// returned. The copies still hold string views, so titles and tags must be literals or live as
// long.
SegmentedControl* taggedSegments(Setting<std::string> setting, std::string_view fallback,
                                 std::vector<Choice> choices) {
    std::vector<QString> titles;
    for (auto choice : choices)
        titles.push_back(Look::text(choice.title));
    return boundSegments(
        titles,
        [setting, fallback, choices]() -> std::optional<int> {
            // With the size choices, "medium" gives segment 1, and so does an unset value when
            // "medium" is the fallback.
            auto value = stored(setting, fallback);
            for (size_t index = 0; index < choices.size(); ++index)
                if (choices[index].tag == value) return static_cast<int>(index);
            return std::nullopt;
        },
        [setting, choices](int index) { prefs().set(setting, std::string(choices[size_t(index)].tag)); });
}

long long wholePoints(double value) {
    // Halves round away from zero: 12.5 becomes 13.
    return std::llround(value);
}

} // namespace

// Medium and any unknown string share the scale of 1.
double AppearancePane::scale(std::string_view size) {
    if (size == "small") return 0.85;
    if (size == "large") return 1.3;
    return 1.0;
}

IndicatorPlacement AppearancePane::placement(std::string_view raw) {
    // A string that names no placement counts as automatic, so a bad stored value still gives a
    // usable preview.
    return indicatorPlacement(raw).value_or(IndicatorPlacement::Auto);
}

bool AppearancePane::compact(std::string_view style) {
    return style == "compact";
}

std::string_view AppearancePane::placementDescription(IndicatorPlacement placement) {
    switch (placement) {
    case IndicatorPlacement::Notch:
        return "Always the island at the notch; on Macs without one it sits at the top center.";
    case IndicatorPlacement::MenuBar:
        return "Always Kestrova\u2019s menu bar icon. When the menu bar is hidden (full screen) the notch "
               "area takes "
               "over.";
    case IndicatorPlacement::Auto:
        // Leaves the switch for the text at the end, which thereby also answers for a value
        // outside the enumeration.
        break;
    }
    return "The notch on displays that have one, the menu bar icon on the others. In full screen the notch "
           "area "
           "takes over.";
}

// Gathers a complete set of fields at each call, so the preview never mixes old and new settings.
// The fallbacks have to agree with those given to the segmented pickers, or an unset preference
// would show one choice and preview another.
IslandPreview::Fields AppearancePane::previewFields() {
    auto& settings = prefs();
    return {settings[Settings::showHUD], compact(stored(Settings::hudStyle, "full")),
            scale(stored(Settings::hudSize, "medium")), settings[Settings::hudShowKeys],
            placement(stored(Settings::indicatorPlacement, "auto"))};
}

AppearancePane::AppearancePane(QWidget* parent) : PaneBody(parent) {
    // Both sections must exist before refresh(), which uses their widgets without checking most of
    // them and indexes into their row lists.
    buildIndicatorSection();
    buildLabelSection();
    refresh();
    followDefaults(this, [this] { refresh(); });
}

// Fills `indicatorRows` in display order, the preview at index 0 and the main switch at 1.
// refresh() disables indices 2 to 6, from "Where" to "Show pending keys", so a row inserted among
// them means adjusting that range.
void AppearancePane::buildIndicatorSection() {
    auto* section = addSection("Mode indicator");
    auto& rows = parts_.indicatorRows;

    parts_.preview = new IslandPreview(previewFields());
    parts_.preview->setTopCornerRadius(FormSection::kCornerRadius);
    // The preview goes in by itself because it reaches the section's top edge; its corners take
    // the section's radius to fit there.
    section->setTopEdgeRow(parts_.preview);
    rows.push_back(parts_.preview);

    parts_.showHUD = boundSwitch(Settings::showHUD);
    rows.push_back(labelledRow("Show the mode",
                               "Normal, Visual, Insert, Click and Scroll, with the keys you have typed.",
                               parts_.showHUD));

    parts_.placement = taggedSegments(Settings::indicatorPlacement, "auto",
                                      {{"Automatic", "auto"}, {"Notch", "notch"}, {"Menu bar", "menuBar"}});
    // The automatic text is only a start: the constructor's refresh() puts in the one for the
    // stored placement.
    rows.push_back(labelledRow("Where", placementDescription(IndicatorPlacement::Auto), parts_.placement));
    parts_.placementHelp = rowHelp(rows.back());

    parts_.menuBarRow =
        labelledRow("In the menu bar",
                    "The cursor of Kestrova\u2019s icon takes the mode\u2019s colour; Insert is a thin bar.",
                    glyphColumns());
    rows.push_back(parts_.menuBarRow);

    parts_.style = taggedSegments(Settings::hudStyle, "full", {{"Full", "full"}, {"Compact", "compact"}});
    rows.push_back(labelledRow("Style", "Full shows the mode name, Compact only its letter.", parts_.style));

    parts_.size = taggedSegments(Settings::hudSize, "medium",
                                 {{"Small", "small"}, {"Medium", "medium"}, {"Large", "large"}});
    rows.push_back(labelledRow("Size", std::nullopt, parts_.size));

    parts_.showKeys = boundSwitch(Settings::hudShowKeys);
    rows.push_back(
        labelledRow("Show pending keys", "Counts and operators you have typed, like d2w.", parts_.showKeys));

    parts_.hintBar = boundSwitch(Settings::showHintBar);
    rows.push_back(labelledRow("Click and scroll status",
                               "Shows the element count and typed keys while Click or Scroll is active.",
                               parts_.hintBar));

    parts_.pulse = boundSwitch(Settings::scrollPulse);
    rows.push_back(labelledRow(
        "Glow on scroll", "The active scroll area briefly lights up on every scroll key.", parts_.pulse));

    // Starts at 1, as the preview at index 0 is already in the section.
    for (size_t index = 1; index < rows.size(); ++index)
        section->addRow(rows[index]);
}

// Fills `labelRows` with the theme tiles at index 0 and the label size at 1. Everything from index
// 2 on belongs to the custom theme and is hidden by refresh() under the others, so a row meant for
// every theme has to go before that.
void AppearancePane::buildLabelSection() {
    auto* section = addSection("Click labels");
    auto& rows = parts_.labelRows;

    auto* tiles = new QWidget;
    auto* line = boxLayout<QHBoxLayout>(tiles, {0, 0, 0, 0}, 12);
    for (auto theme : kThemes) {
        // A click only stores the theme's id, of which the lambda owns a copy. The selection mark
        // is set in refresh(), by comparing ids with the stored theme.
        auto* tile = new ThemeTile(
            std::string(theme.id), std::string(theme.title), false,
            [id = std::string(theme.id)] { prefs().set(Settings::labelTheme, id); }, tiles);
        line->addWidget(tile, 1);
        parts_.tiles.push_back(tile);
    }
    // The group renders the tiles' glass together; the tiles keep their own spacing inside it.
    auto* grouped = new QWidget;
    boxLayout<QVBoxLayout>(grouped, {0, 0, 0, 0}, 0)->addWidget(tiles);
    auto* padded = new QWidget;
    boxLayout<QVBoxLayout>(padded, {0, 4, 0, 4}, 0)->addWidget(new GlassGroup(0, grouped));
    rows.push_back(padded);

    // Goes from 8 to 22 and hands on whole points.
    parts_.fontSize = sized(boundSlider(Settings::labelFontSize, {8, 22, 1, wholePoints}));
    rows.push_back(
        labelledRow("Label size", std::nullopt,
                    {sizeLetter(TextStyle::caption), parts_.fontSize, sizeLetter(TextStyle::title3)}, 8));

    // The holder stays for the life of the pane while its contents are exchanged, so its place in
    // `labelRows` and its visibility survive a reset.
    pickerHolder_ = new QWidget;
    boxLayout<QHBoxLayout>(pickerHolder_, {0, 3, 0, 3}, 18);
    parts_.pickerRow = pickerHolder_;
    buildPickers();
    rows.push_back(pickerHolder_);

    parts_.radius = sized(boundSlider(Settings::labelRadius, {0, 12, 1, wholePoints}));
    rows.push_back(labelledRow("Corner radius", std::nullopt, parts_.radius));

    parts_.opacity = sized(boundSlider(Settings::labelOpacity, 0.4, 1.0, 0.05));
    rows.push_back(labelledRow("Opacity", std::nullopt, parts_.opacity));

    auto* reset = new GlassButton("Reset", Prominent::No);
    QObject::connect(reset, &QAbstractButton::clicked, this, [this] { resetTheme(); });
    parts_.reset = reset;
    rows.push_back(labelledRow("Custom colors", std::nullopt, reset));

    for (auto* row : rows)
        section->addRow(row);
}

// Each picker starts from the colour stored when the row is built and keeps its own from then on.
void AppearancePane::buildPickers() {
    ++pickerID_;
    auto* layout = pickerHolder_->layout();
    // Taking an item out of the layout passes its ownership here, hence the delete below. The
    // trailing stretch is an item without a widget and is simply deleted.
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Deletion waits for the event loop, so the old picker is hidden now to keep it from
            // showing beside its replacement.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Cleared at once, because these pointers dangle as soon as the deferred deletion has run.
    parts_.pickers.clear();
    struct PickerSpec {
        std::string_view title;
        Setting<std::string> setting;
        std::string_view fallback;
    };
    // The fallbacks equal the colours that resetTheme() writes, so an unset colour and a reset one
    // look alike. Change them together.
    const PickerSpec specs[] = {{"Text", Settings::labelTextColor, "#000000"},
                                {"Background", Settings::labelBackgroundColor, "#FFDB33"},
                                {"Border", Settings::labelBorderColor, "#000000"}};
    for (const auto& spec : specs) {
        auto* picker = new HexColorPicker(std::string(spec.title), spec.setting,
                                          Prefs::color(stored(spec.setting, spec.fallback)), pickerHolder_);
        layout->addWidget(picker);
        parts_.pickers.push_back(picker);
    }
    // The stretch takes the spare width, so the pickers stay together at the leading edge. The
    // cast holds because buildLabelSection() gives the holder a QHBoxLayout.
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

// Restores opacity, corner radius and the three colours. The chosen theme and the label size are
// left as they are.
void AppearancePane::resetTheme() {
    auto& settings = prefs();
    settings.set(Settings::labelOpacity, 0.97);
    settings.set(Settings::labelRadius, 4);
    settings.set(Settings::labelTextColor, "#000000");
    settings.set(Settings::labelBackgroundColor, "#FFDB33");
    settings.set(Settings::labelBorderColor, "#000000");
    // Comes after the writes, since new pickers read the stored colours as they are made; the
    // existing ones would go on showing the old colours.
    buildPickers();
    refresh();
    // The new pickers were added to a pane that may already be on screen; a hidden one needs no
    // such step.
    if (isVisible()) showRebuilt();
}

// Brings the widgets it covers in line with the preferences. It reads everything again and writes
// no setting, so it can run at any time after the build and as often as needed.
void AppearancePane::refresh() {
    parts_.preview->setFields(previewFields());
    bool shown = prefs()[Settings::showHUD];
    // Rows 3 to 7 keep their values while the indicator is off; they only cannot be changed.
    for (size_t index = 2; index <= 6; ++index)
        parts_.indicatorRows[index]->setEnabled(shown);
    // Kept as the raw string for both uses below: the help text parses it, while the row test
    // compares it directly. An unknown string then reads as automatic and leaves the menu bar row
    // visible, which fits.
    auto raw = stored(Settings::indicatorPlacement, "auto");
    if (parts_.placementHelp) parts_.placementHelp->setText(Look::text(placementDescription(placement(raw))));
    parts_.menuBarRow->setVisible(raw != "notch");

    // An id that belongs to no tile leaves all of them unselected and hides the custom rows.
    auto theme = stored(Settings::labelTheme, "original");
    for (auto* tile : parts_.tiles)
        tile->setSelected(tile->id() == theme);
    bool custom = theme == "custom";
    // Hidden rows keep their settings, so returning to the custom theme shows them as they were.
    for (size_t index = 2; index < parts_.labelRows.size(); ++index)
        parts_.labelRows[index]->setVisible(custom);
}

} // namespace Kestrova::UI
