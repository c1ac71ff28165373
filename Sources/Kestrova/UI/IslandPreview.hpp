#pragma once
// The animated picture of the mode indicator at the top of the Appearance pane: a small mock
// desktop with a menu bar on which a fixed cycle of modes plays as the indicator would show them
// with the pane's settings, on a display with a notch and on one without, with a caption saying
// where the mode is shown. Not interactive and hidden from assistive tools.
//
// What is shown comes from the wall clock alone (every preview shows the same mode at the same
// moment); a timer made with the preview looks at it every 1.3 s and goes with the preview. The
// settings are set in place: the preview is never built again for them.

#include "Kestrova/Indicator/IndicatorRouter.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Time.hpp"

#include <QBrush>
#include <QImage>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova::UI {

class IslandPreview final : public QWidget {
  public:
    static constexpr double kHeight = 130;
    static constexpr Platform::Duration kTick = Platform::milliseconds(1300);
    static constexpr double kSceneSpring = 0.35, kModeSpring = 0.25;

    struct Fields {
        bool visible = true;
        bool compact = false;
        double scale = 1;
        bool showKeys = true;
        IndicatorPlacement placement = IndicatorPlacement::Auto;
        bool operator==(const Fields&) const = default;
    };
    enum class Scene { notchDisplay, plainDisplay };
    struct Sample {
        std::string_view mode, keys;
    };
    // The cycle of modes with their pending keys.
    static const std::vector<Sample>& modes();
    // The scenes a placement shows, in order.
    static std::vector<Scene> scenes(IndicatorPlacement placement);

    // What the preview shows at one wall-clock instant.
    struct Moment {
        Scene scene;
        std::string mode, keys;
        bool operator==(const Moment&) const = default;
    };
    // Whole 1.3 s steps since the reference date (1 January 2001, 00:00 UTC), rounded down: a
    // clock before that date gives a negative tick, which still picks a scene and a mode.
    static long long tick(Platform::WallClock::time_point time);
    static Moment moment(const Fields& fields, Platform::WallClock::time_point time);

    struct Caption {
        std::string text;
        std::string symbol;
        std::vector<bool> dots; // one per scene, bright for the current one; none for one scene
        bool operator==(const Caption&) const = default;
    };
    static bool showsInMenuBar(const Fields& fields, Scene scene);
    static Caption caption(const Fields& fields, Scene scene);

    // The island's measures: each wing, the gap between them (the notch's width, or a small gap),
    // the height and the bottom corners' radius.
    struct IslandMeasures {
        double wing, gap, height, radius;
        double width() const { return 2 * wing + gap; }
        bool operator==(const IslandMeasures&) const = default;
    };
    static IslandMeasures islandMeasures(const Fields& fields, bool notch);

    // The drawings, into `bounds`: a whole frame (backdrop, menu bar, the notch in its scene, the
    // island where it shows, the caption at the bottom), clipped to it, and its menu bar alone.
    static void frame(QPainter& painter, const QRectF& bounds, const Fields& fields, Scene scene,
                      std::string_view mode, std::string_view keys);
    static void menuBarStrip(QPainter& painter, const QRectF& bounds, std::optional<std::string_view> mode,
                             std::string_view keys);
    // The island hanging from `top` (the middle of its upper edge).
    static void island(QPainter& painter, QPointF top, const Fields& fields, std::string_view mode,
                       std::string_view keys, bool notch);
    // One frame as the animated preview draws it at rest, `width` wide and 130 high, at 2×.
    static QImage still(const Fields& fields, Scene scene, std::string_view mode, std::string_view keys,
                        double width);

    explicit IslandPreview(Fields fields, QWidget* parent = nullptr);
    ~IslandPreview() override;

    // Shows new settings at once, without building anything again.
    void setFields(const Fields& fields);
    const Fields& fields() const { return fields_; }
    // Rounds the upper corners, for a preview laid up to the corners of a rounded ground.
    void setTopCornerRadius(double radius);
    // What is drawn now, and whether a change is still on its way in.
    const Moment& shown() const { return moment_; }
    bool animating() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

  private:
    void look();

    QBrush picture(const Moment& shown, double ratio);

    Fields fields_;
    Moment moment_;
    double corner_ = 0;
    // The frame being left while a change comes in, and how far the new one is in (0 to 1).
    std::optional<Moment> leaving_;
    Spring arrival_{kModeSpring, 1, 1};
    std::unique_ptr<Platform::Timer> timer_;
    Ticker ticker_;
    // The last two frames drawn, so that a cross-fade draws each of its frames once.
    struct Drawn {
        Moment moment;
        Fields fields;
        QSize size;
        double ratio = 0;
        QBrush brush;
    };
    std::array<std::optional<Drawn>, 2> drawn_;
    size_t nextDrawn_ = 0;
};

// The status item's glyph in the mock menu bar, in the design of the menu-bar icon: the chevron in
// white and the cursor bar in the mode's colour (white without a mode), thin for Insert. Scaled
// to fit its frame and anchored at the top-left corner.
class MenuBarGlyph final : public QWidget {
  public:
    explicit MenuBarGlyph(std::optional<std::string> mode, QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QRectF& frame, std::optional<std::string_view> mode);
    // The cursor bar's width in the design box.
    static double barWidth(std::optional<std::string_view> mode);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::optional<std::string> mode_;
};

} // namespace Kestrova::UI
