#pragma once
// The Keyboard pane: which key becomes the Hyper key, and with it whether Hyper includes Shift,
// how shortcuts show the Hyper modifiers and which key sends Escape with Hyper. Every control
// writes its defaults key at once; the rows beyond the first exist only while a key is chosen,
// and the Esc key's recorder only while that switch is on. The keys hidden keep their values.

#include "Kestrova/UI/PaneParts.hpp"

class QComboBox;

namespace Kestrova::UI {

class HoverTip;
class KeyRecorder;

class KeyboardPane final : public PaneBody {
  public:
    explicit KeyboardPane(QWidget* parent = nullptr);

    QComboBox* sourcePicker() const { return source_; }
    // Present only while shown.
    KeyRecorder* escRecorder() const { return recorder_; }
    Switch* escSwitch() const { return escSwitch_; }
    HoverTip* shiftTip() const { return tip_; }
    // Rows in the section, the footer's text (empty when there is none).
    int rowCount() const { return rows_; }
    QString footerText() const;

  private:
    void build();

    struct Shape {
        bool chosen;
        bool escEnabled;
        bool includeShift;
        bool operator==(const Shape&) const = default;
    };
    static Shape currentShape();

    Shape shape_{};
    FormSection* section_ = nullptr;
    QComboBox* source_ = nullptr;
    KeyRecorder* recorder_ = nullptr;
    Switch* escSwitch_ = nullptr;
    HoverTip* tip_ = nullptr;
    int rows_ = 0;
};

} // namespace Kestrova::UI
