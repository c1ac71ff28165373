#pragma once
// The Scroll pane: the direction keys as large caps beside a cheat sheet of the other keys, the
// Scroll shortcut, the keys themselves, numbers and direction, the two speeds and the stop when
// idle. Every control writes its setting at once; a change of a setting updates what shows it in
// place, so the field being typed in is never made again. A stored value a control cannot show
// (a speed outside its slider, an idle time between segments) stays until that control is moved.

#include "Kestrova/UI/PaneParts.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;

namespace Kestrova::UI {

class SegmentedControl;
class ShortcutRecorder;
class Slider;
class SymbolButton;
class TextField;

class ScrollPane final : public PaneBody {
  public:
    // Left, down, up, right: the key's text (upper-cased; "–" for a missing one) and its arrow.
    static std::array<std::pair<std::string, std::string>, 4> caps(std::string_view keys);
    // What an edit of the direction keys stores instead of what was typed: its first four
    // characters (grapheme clusters) once it has five or more; none when it stands as typed.
    static std::optional<std::string> limitedKeys(std::string_view edited);
    // A speed slider's value stored as a multiple of 10, a dash slider's as a whole number;
    // halves away from zero.
    static long long storedSpeed(double value);
    static long long storedDash(double value);
    // The "After" segment of an idle time (3, 6, 10 or 20 s), none for any other.
    static std::optional<int> idleSegment(long long seconds);
    static constexpr std::array<long long, 4> idleChoices = {3, 6, 10, 20};
    static std::string dashSubtitle(long long dash);
    static const std::vector<Preset>& presets();

    explicit ScrollPane(QWidget* parent = nullptr);

    struct Parts {
        std::array<QWidget*, 4> caps{};
        ShortcutRecorder* shortcut = nullptr;
        TextField* keys = nullptr;
        SymbolButton* presets = nullptr;
        Switch* numbers = nullptr;
        Switch* invert = nullptr;
        Slider* speed = nullptr;
        Slider* dash = nullptr;
        QLabel* dashSubtitle = nullptr;
        Switch* stopWhenIdle = nullptr;
        QWidget* afterRow = nullptr;
        SegmentedControl* after = nullptr;
    };
    const Parts& parts() const { return parts_; }
    // The key text each cap shows now.
    std::array<QString, 4> shownCaps() const;

  private:
    void follow();

    Parts parts_;
};

} // namespace Kestrova::UI
