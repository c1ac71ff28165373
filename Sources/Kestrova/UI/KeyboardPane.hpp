#pragma once
// The Keyboard pane: which key becomes the Hyper key, and with it whether Hyper includes Shift,
// how shortcuts show the Hyper modifiers and which key sends Escape with Hyper. Every control
// writes its defaults key at once; the rows beyond the first exist only while a key is chosen,
// and the Esc key's recorder only while that switch is on. The keys hidden keep their values.
// When the source changes on screen, the rows beyond the first and the footer come and go with
// the default animation, sampled from the platform's clock.

#include "Kestrova/UI/Animation.hpp"
#include "Kestrova/UI/PaneParts.hpp"
#include "Platform/Dispatch.hpp"

#include <QPointer>

#include <memory>
#include <vector>

class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;

namespace Kestrova::UI {

class HoverTip;
class KeyRecorder;
class RevealBox;

class KeyboardPane final : public PaneBody {
  public:
    explicit KeyboardPane(QWidget* parent = nullptr);

    QComboBox* sourcePicker() const { return source_; }
    // Present only while shown.
    KeyRecorder* escRecorder() const { return recorder_; }
    Switch* escSwitch() const { return escSwitch_; }
    HoverTip* shiftTip() const { return tip_; }
    // Rows in the section, the footer's text (empty when there is none), as the source says:
    // rows on their way out are no longer counted.
    int rowCount() const { return shape_.chosen ? 4 : 1; }
    QString footerText() const;
    // How far the rows beyond the first and the footer are shown, from 0 (gone) to 1.
    double reveal() const;
    bool animating() const;

  private:
    void refresh();
    void build(bool hyperRows);
    void rebuild();
    void measureRevealed();
    void applyReveal();
    void tick();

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
    bool hyperRows_ = false; // built, whether coming, shown or going

    // What comes and goes: each row beyond the first (in a box that cuts it off), the line
    // before it (faded only) and the footer (cut to its share of the height it has at rest).
    struct Revealed {
        explicit Revealed(QWidget* part, RevealBox* box = nullptr) : widget(part), box(box) {}
        QPointer<QWidget> widget;
        RevealBox* box;
        int height = 0;
        QGraphicsOpacityEffect* fade = nullptr;
    };
    std::vector<Revealed> revealed_;
    QLabel* footer_ = nullptr;
    EaseInOut reveal_{kDefaultAnimation, 0};
    std::unique_ptr<Platform::Timer> ticker_;
};

} // namespace Kestrova::UI
