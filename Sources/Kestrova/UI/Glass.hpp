#pragma once
// The small controls every window shares. Their look follows the running system, decided each time
// a control builds: from 26.0.0 on, glass (tinted and reacting to the pointer where asked); before,
// the regular translucent material and bordered buttons.

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/Support/Prefs.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace Platform {
struct Icon;
}

namespace Kestrova::UI {

enum class GlassLook { Glass, Material };
GlassLook currentLook();

enum class Interactive { No, Yes };

// Paints the background of a control in a rounded rectangle (a capsule when the radius is half the
// height): glass with its tint and pressed state, or the plain material, where tint and
// interactivity do nothing.
void paintGlass(QPainter& painter, const QRectF& shape, double radius, GlassLook look,
                std::optional<QColor> tint = std::nullopt, Interactive interactive = Interactive::No,
                bool pressed = false);

// One key or chord as a small cap: 11.5 pt semibold mono (a cap of symbols alone in the system
// font), 7 pt either side, at least 22 × 22. Its edge is drawn in the secondary ink of the scheme
// it stands on, so the cap reads on every ground as well as secondary text does; a view that is
// dark whatever the appearance (the Esc tip) asks for the dark scheme.
class KeyCap final : public QWidget {
  public:
    enum class Scheme { appearance, dark };
    explicit KeyCap(std::string text, QWidget* parent = nullptr, Scheme scheme = Scheme::appearance);
    QSize sizeHint() const override;
    QSizeF exactSize() const;
    // The inks the cap draws with now: its fill, its edge and its text.
    struct Inks {
        QColor fill, edge, text;
    };
    Inks inks() const;

    // A cap drawn by a view of its own (one that scales its caps, say), as a cap widget draws it.
    static QSizeF sizeFor(const std::string& text);
    static void paint(QPainter& painter, const QRectF& shape, const std::string& text, Scheme scheme,
                      GlassLook look);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::string text_;
    QFont font_;
    GlassLook look_;
    Scheme scheme_;
};

// "Granted" / "Not granted" with its symbol, in green or orange.
class GrantedBadge final : public QWidget {
  public:
    explicit GrantedBadge(bool ok, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool ok_;
};

// A Click-mode label as the overlay draws it, its typed prefix dimmed.
class LabelChip final : public QWidget {
  public:
    LabelChip(std::string text, LabelStyle style, double fontSize, int typed, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    double horizontalInset() const { return fontSize_ * 0.36; }
    std::string text() const;
    // The opacity each character is drawn at.
    std::vector<double> characterOpacities() const;
    const LabelStyle& style() const { return style_; }
    void setStyle(LabelStyle style);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<std::string> characters_;
    LabelStyle style_;
    double fontSize_;
    int typed_;
};

// Groups glass controls so their glass renders as one. `spacing` is the distance within which their
// glass would merge, which a painted glass does not do; the content's layout keeps its own gaps.
class GlassGroup final : public QWidget {
  public:
    GlassGroup(double spacing, QWidget* content, QWidget* parent = nullptr);
    // The spacing the content's layout keeps.
    std::optional<int> effectiveSpacing() const;

  private:
    QWidget* content_;
};

enum class Prominent { No, Yes };
enum class ButtonStyle { glass, glassProminent, bordered, borderedProminent };
ButtonStyle buttonStyle(Prominent prominent, GlassLook look);

// A push button in the shared button style, decided by the look when it is built.
class GlassButton final : public QPushButton {
  public:
    GlassButton(const QString& text, Prominent prominent, QWidget* parent = nullptr);
    ButtonStyle style() const { return style_; }
    void setProminent(Prominent prominent);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    GlassLook look_;
    ButtonStyle style_;
};

// Gives every button of the view (the view itself included) the shared style.
void ksGlassButton(QWidget& view, Prominent prominent);

// A colour well whose choices are stored as hex text under a setting. Only a change writes:
// showing the well, or choosing the colour it already shows, writes nothing; it never reads the setting.
class HexColorPicker final : public QWidget {
  public:
    HexColorPicker(std::string title, Setting<std::string> setting, Color first, QWidget* parent = nullptr);
    ~HexColorPicker() override;
    const Color& color() const { return color_; }
    void setColor(const Color& color);
    // The well's colour panel, while it is open.
    QColorDialog* panel() const { return panel_; }
    void openPanel();

  private:
    Setting<std::string> setting_;
    Color color_;
    QAbstractButton* well_;
    QPointer<QColorDialog> panel_;
};

// The program's own icon, square at `size`. The image is made once: the bundle's AppIcon.icns,
// else the application's icon.
class AppGlyph final : public QWidget {
  public:
    explicit AppGlyph(double size, QWidget* parent = nullptr);
    static const QImage& icon();
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    double size_;
};

// The largest PNG picture inside icns data; a null image when there is none.
QImage imageFromIcns(const std::string& data);
// What the system shows for an application that brings no icon of its own.
QImage genericApplicationIcon();
// The picture of a workspace icon: for an application bundle's file, the icns its Info.plist
// names (CFBundleIconFile, ".icns" added when it has no extension), read under a size bound;
// anything else, or an icon file that is missing, too large or unreadable, the generic one.
QImage iconImage(const Platform::Icon& icon);
inline constexpr size_t kIconFileBound = 8 * 1024 * 1024;

} // namespace Kestrova::UI
