#pragma once
// What the settings panes are made of: controls bound to a defaults key (written at once,
// following the defaults-changed notification), labelled rows with a help line, the link rows
// that lead to another pane.

#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/SettingsNav.hpp"
#include "Kestrova/Support/Settings.hpp"
#include "Kestrova/UI/Form.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QPainter;
class QVBoxLayout;

namespace Kestrova::UI {

// Runs `refresh` on the main queue after every change of the user defaults, while `owner` lives.
void followDefaults(QObject* owner, std::function<void()> refresh);

// A switch showing a Boolean setting and writing it the moment it is flipped.
Switch* boundSwitch(Setting<bool> setting, QWidget* parent = nullptr);

class SegmentedControl;
class Slider;
class SymbolButton;
class TextField;

// A segmented picker showing the segment `selected` answers (none chooses no segment) and telling
// `choose` the segment clicked; it shows the setting again after every change of the defaults.
SegmentedControl* boundSegments(const std::vector<QString>& titles,
                                std::function<std::optional<int>()> selected,
                                std::function<void(int)> choose);

// A slider over an integer setting. It shows the stored value, clamped to its range but never
// written back: only a move by the user writes, `stored(value)` of where it was moved.
struct SliderRange {
    double minimum, maximum, step;
    std::function<long long(double)> stored;
};
Slider* boundSlider(Setting<long long> setting, SliderRange range, QWidget* parent = nullptr);
// The same over a fractional setting, which stores where the knob was moved as it is.
Slider* boundSlider(Setting<double> setting, double minimum, double maximum, double step,
                    QWidget* parent = nullptr);

// A one-line field over a text setting: each edit is written at once, or what `limit` answers in
// its place. The field follows the setting where it stands, never made again, so the focus, the
// caret and a composition in progress stay.
TextField* boundTextField(Setting<std::string> setting,
                          std::function<std::optional<std::string>(const std::string&)> limit = {},
                          QWidget* parent = nullptr);

// The "Presets" pull-down: the list symbol opening a menu of named values; choosing one tells
// `choose` its value. The menu pops up without a loop of its own.
struct Preset {
    std::string_view name, value;
};
SymbolButton* presetsButton(const std::vector<Preset>& presets, std::function<void(std::string)> choose,
                            QWidget* parent = nullptr);
// The presets button's menu.
QMenu* presetsMenu(const SymbolButton& button);

// A labelled row in `section` whose control is a switch bound to `setting`; answers the switch.
Switch* addSwitchRow(FormSection& section, Setting<bool> setting, std::string_view title,
                     std::optional<std::string_view> help);

// A row: the title, a smaller dimmed help line under it when given, and the trailing control.
QWidget* labelledRow(std::string_view title, std::optional<std::string_view> help, QWidget* trailing);
// The same with several trailing controls, `spacing` apart.
QWidget* labelledRow(std::string_view title, std::optional<std::string_view> help,
                     std::initializer_list<QWidget*> trailing, int spacing);
// The help line of a labelled row, when it has one (a row that changes its help in place).
QLabel* rowHelp(QWidget* row);
QLabel* secondaryLabel(std::string_view text, QWidget* parent = nullptr);
QLabel* symbolLabel(std::string_view symbol, double size, QWidget* parent = nullptr);

// A pane's body: a column of sections on the window's ground.
class PaneBody : public QWidget {
  public:
    explicit PaneBody(QWidget* parent = nullptr);
    FormSection* addSection(std::string_view header = {});
    // Removes every section, before a body is laid out again.
    void clear();
    // After sections were added to a body on screen: shows them and lays them out at once.
    void showRebuilt();

  protected:
    QVBoxLayout* column_;
};

// A pane's tile: its symbol in white on its tint's gradient, in a square of `size` with
// continuous corners.
class PaneIcon final : public QWidget {
  public:
    PaneIcon(Pane pane, double size, QWidget* parent = nullptr);
    static void paint(QPainter& painter, Pane pane, const QRectF& square);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Pane pane_;
    double size_;
};

// A row leading to another pane of the window: its tile, title and subtitle, and a chevron; the
// whole row takes the click.
class PaneLink final : public QWidget {
  public:
    PaneLink(Pane pane, std::string title, std::optional<std::string> subtitle,
             std::shared_ptr<SettingsNav> navigation, QWidget* parent = nullptr);
    Pane pane() const { return pane_; }
    QString subtitle() const;
    void setSubtitle(std::string_view subtitle);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Pane pane_;
    QLabel* subtitle_ = nullptr;
    std::weak_ptr<SettingsNav> navigation_;
};

} // namespace Kestrova::UI
