#pragma once
// The small controls every window shares. Their look follows the running system, decided each time
// a control builds: from 26.0.0 on, glass (tinted and reacting to the pointer where asked); before,
// the regular translucent material and bordered buttons.

#include "Kestrova/LabelStyle.hpp"

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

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

// One key or chord as a small cap: 11.5 pt semibold mono, 7 pt either side, at least 22 × 22.
class KeyCap final : public QWidget {
  public:
    explicit KeyCap(std::string text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSizeF exactSize() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::string text_;
    GlassLook look_;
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
    // The opacity each character is drawn at.
    std::vector<double> characterOpacities() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<std::string> characters_;
    LabelStyle style_;
    double fontSize_;
    int typed_;
};

} // namespace Kestrova::UI
