/*
 * Builds the settings pane for Click labels and works out, from the stored settings, the strings,
 * font size and style its preview shows. The constructor makes the sections once and keeps
 * pointers in parts_; the values themselves stay in Prefs. When a setting changes, the defaults
 * watcher calls follow(), which refreshes the preview and the link's subtitle with the same
 * helpers the constructor used. The watcher is set up last because follow() needs both of those
 * widgets.
 */
#include "Kestrova/UI/ClickPane.hpp"

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/UI/ClickPreview.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/ShortcutRecorder.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace Kestrova::UI {

namespace {

// Judges a cluster by its first code point, so a letter followed by combining marks still counts
// as a letter. The numeric type also lets in characters such as ½, not just the digits 0 to 9. An
// empty cluster is refused before front() is read.
bool letterOrNumber(const std::string& cluster) {
    auto points = Unicode::codePoints(cluster);
    if (points.empty()) return false;
    auto first = static_cast<UChar32>(points.front());
    return u_hasBinaryProperty(first, UCHAR_ALPHABETIC) || u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Composed and decomposed forms of one character are one character.
std::string canonical(const std::string& cluster) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If ICU cannot supply the normalizer, the cluster goes back unchanged: it can still become a
    // label, but its composed and decomposed forms are no longer folded together.
    if (U_FAILURE(status)) return cluster;
    auto normal = nfc->normalize(icu::UnicodeString::fromUTF8(cluster), status);
    if (U_FAILURE(status)) return cluster;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

} // namespace

// For "aab-c" the kept list is A, B, C: the second A is a duplicate and the hyphen is neither
// letter nor number. The result is then AB and AC. Upper-casing comes before the duplicate check,
// so "a" and "A" count as one.
std::vector<std::string> ClickPane::previewLabels(std::string_view alphabet) {
    std::vector<std::string> kept;
    for (auto& cluster : Unicode::characters(Unicode::uppercased(alphabet))) {
        if (!letterOrNumber(cluster)) continue;
        auto normal = canonical(cluster);
        // The linear search keeps the order of first appearance, which matters because the first
        // character kept becomes the prefix of each label. A set would lose that order.
        if (std::find(kept.begin(), kept.end(), normal) == kept.end()) kept.push_back(normal);
    }
    if (kept.size() <= 1) return kept;
    std::vector<std::string> labels;
    // Seven is also the number of points in ClickPreview::panePositions(). "sadfjklewcmpgh" gives
    // SA, SD, SF, SJ, SK, SL and SE, and the rest is not used.
    for (size_t index = 1; index < kept.size() && labels.size() < 7; ++index)
        labels.push_back(kept.front() + kept[index]);
    return labels;
}

std::string ClickPane::themeTitle(std::string_view theme) {
    if (theme == "dark") return "Dark";
    if (theme == "light") return "Light";
    if (theme == "custom") return "Custom";
    return "Original";
}

std::string ClickPane::lookSubtitle() {
    auto& prefs = Prefs::shared();
    return themeTitle(prefs[Settings::labelTheme].value_or("")) + " · " +
           std::to_string(prefs[Settings::labelFontSize]) + " pt";
}

double ClickPane::previewFontSize() {
    // The template argument is spelled out so that the literal 9 and the stored size are compared
    // as one type. A stored 7 gives 9.0, a stored 11 gives 11.0.
    return static_cast<double>(std::max<long long>(9, Prefs::shared()[Settings::labelFontSize]));
}

const std::vector<Preset>& ClickPane::presets() {
    static const std::vector<Preset> table = {
        {"Home row", "sadfjklewcmpgh"},
        {"QWERTY home", "asdfghjkl"},
        {"Dvorak home", "aoeuhtns"},
        {"Colemak home", "arstneio"},
    };
    return table;
}

namespace {

struct Toggle {
    Setting<bool> setting;
    std::string_view title, subtitle;
};
// The order is tied to the switches array in the constructor, which pairs entries with fields of
// Parts by index.
constexpr Toggle kAfterTyping[] = {
    {Settings::clickAuto, "Click right away",
     "Off: the element is selected first; confirm with Space or Return."},
    {Settings::clickChain, "Chain clicks", "Labels come back after each click until you press Esc."},
    {Settings::clickSearch, "Start in search",
     "Type part of a title to filter, Tab or ↓ to move, Return to click."},
};

struct Target {
    std::string_view title, subtitle, symbol;
    Setting<bool> setting;
};
// Paired by index with the made array in the constructor, so the menu bar entry must stay first.
constexpr Target kTargets[] = {
    {"Menu bar", "Menus and status items", "menubar.rectangle", Settings::clickMenuBar},
    {"Dock", "Apps and folders", "dock.rectangle", Settings::clickDock},
};

LabelStyle currentStyle() {
    auto& prefs = Prefs::shared();
    return LabelStyle::resolve(prefs[Settings::labelTheme].value_or(""), prefs);
}

void footer(FormSection& section, std::string_view text) {
    auto* label = section.footer();
    label->setText(Look::text(text));
    label->setWordWrap(true);
    // The colour goes into a copy of the palette set on this label alone, so other text in the
    // section is unaffected.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::ink(Ink::secondary));
    label->setPalette(palette);
    label->show();
}

} // namespace

ClickPane::ClickPane(std::shared_ptr<SettingsNav> navigation, QWidget* parent) : PaneBody(parent) {
    auto& prefs = Prefs::shared();
    auto* top = addSection();
    parts_.preview = new ClickPreview(previewLabels(prefs[Settings::hintAlphabet].value_or("")),
                                      currentStyle(), previewFontSize(), ClickPreview::panePositions());
    // The preview fills the section's top edge and paints its own ground, so it has to round its
    // upper corners by the same radius as the section.
    parts_.preview->setTopCornerRadius(FormSection::kCornerRadius);
    top->setTopEdgeRow(parts_.preview);
    parts_.shortcut = new ShortcutRecorder(Settings::clickShortcut, "cmd+shift+space");
    top->addRow(labelledRow("Show labels", "Press it again or Esc to hide them.", parts_.shortcut));

    auto* after = addSection("After you type a label");
    // The loop below runs over kAfterTyping, not over this array. A new toggle needs a pointer
    // here at the same index, or the loop reads past the end.
    Switch** switches[] = {&parts_.clickAuto, &parts_.chain, &parts_.startInSearch};
    for (size_t index = 0; index < std::size(kAfterTyping); ++index) {
        auto& toggle = kAfterTyping[index];
        *switches[index] = addSwitchRow(*after, toggle.setting, toggle.title, toggle.subtitle);
    }
    footer(*after, "Hold ⇧ for a right-click, ⌥ for a double click, ⌘ for a command-click.");

    auto* also = addSection("Also label");
    auto* tiles = new QWidget;
    auto* tilesLayout = boxLayout<QHBoxLayout>(tiles, {0, 0, 0, 0}, 12);
    TargetTile** made[] = {&parts_.menuBar, &parts_.dock};
    for (size_t index = 0; index < std::size(kTargets); ++index) {
        auto& target = kTargets[index];
        *made[index] = new TargetTile(std::string(target.title), std::string(target.subtitle),
                                      std::string(target.symbol), target.setting, tiles);
        // Equal stretch factors share the spare width evenly between the tiles.
        tilesLayout->addWidget(*made[index], 1);
    }
    auto* group = new GlassGroup(0, tiles);
    auto* padded = new QWidget;
    boxLayout<QVBoxLayout>(padded, {0, 4, 0, 4}, 0)->addWidget(group);
    also->addRow(padded);

    auto* labels = addSection("Labels");
    parts_.alphabet = boundTextField(Settings::hintAlphabet);
    parts_.alphabet->setPlaceholderText("Label characters");
    parts_.alphabet->setAccessibleName("Label characters");
    parts_.alphabet->setFont(Look::font(TextStyle::body, std::nullopt, FontDesign::Monospaced));
    parts_.alphabet->setFixedWidth(190);
    // A preset writes the setting rather than the preview, which then picks the new characters up
    // through follow(), as it does for typed ones.
    parts_.presets = presetsButton(
        presets(), [](std::string value) { Prefs::shared().set(Settings::hintAlphabet, value); });
    labels->addRow(labelledRow("Label characters",
                               "Earlier characters are used first. Duplicates are ignored.",
                               {parts_.alphabet, parts_.presets}, 8));
    // The segment index stands for the flag: 0 is Fast and false, 1 is Thorough and true.
    // Reordering the titles means changing both lambdas.
    parts_.exhaustive = boundSegments(
        {"Fast", "Thorough"},
        [] { return std::optional<int>(Prefs::shared()[Settings::clickExhaustive] ? 1 : 0); },
        [](int index) { Prefs::shared().set(Settings::clickExhaustive, index == 1); });
    parts_.exhaustive->setSegmentWidth(80);
    labels->addRow(labelledRow("Labels in browsers",
                               "Thorough finds custom web buttons too, but takes longer on big pages.",
                               parts_.exhaustive));
    parts_.look = new PaneLink(Pane::appearance, "Label colors and size", lookSubtitle(), navigation);
    labels->addRow(parts_.look);

    // Registered last, since follow() uses the preview and the link without a null check.
    followDefaults(this, [this] { follow(); });
}

// Runs for changes that may not concern the preview at all; configure() compares its input first
// and leaves the labels alone if nothing differs.
void ClickPane::follow() {
    // Only what shows a setting changes; the controls themselves stay, the field included.
    parts_.preview->configure(previewLabels(Prefs::shared()[Settings::hintAlphabet].value_or("")),
                              currentStyle(), previewFontSize());
    parts_.look->setSubtitle(lookSubtitle());
}

} // namespace Kestrova::UI
