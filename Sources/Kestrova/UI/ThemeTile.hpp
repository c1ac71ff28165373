#pragma once
// One tile of the label-theme row of the Appearance pane: a button showing two sample Click-mode
// labels in the theme's look over the theme's title. The custom theme's tile follows the custom
// colours as they are written, whoever writes them.

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/UI/Glass.hpp"

#include <QAbstractButton>

#include <functional>
#include <string>

class QLabel;

namespace Kestrova::UI {

class ThemeTile final : public QAbstractButton {
  public:
    static constexpr double kRadius = 16, kSampleHeight = 62, kSampleFontSize = 13;
    static constexpr double kTint = 0.28, kBorder = 2;

    ThemeTile(std::string id, std::string title, bool selected, std::function<void()> action,
              QWidget* parent = nullptr);

    // The look of its labels: the custom colours with the custom theme's fixed radius, opacity and
    // border alpha for "custom" (the custom radius and opacity settings are not the tile's), the
    // theme's own look otherwise.
    static LabelStyle style(std::string_view id);
    LabelStyle style() const { return style(id_); }

    const std::string& id() const { return id_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    const std::vector<LabelChip*>& chips() const { return chips_; }
    QLabel* titleLabel() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void restyle();
    void styleTitle();

    std::string id_;
    bool selected_;
    GlassLook look_;
    std::vector<LabelChip*> chips_;
    QWidget* sample_;
    QLabel* title_;
};

} // namespace Kestrova::UI
