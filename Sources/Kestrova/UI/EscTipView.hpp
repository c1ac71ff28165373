#pragma once
// The Esc tip as drawn: "Tip", the key caps of the combination and "= Esc" in one row on a dark
// capsule (glass from 26.0 on, the regular material before), with margins around it. Its size is
// its layout's natural one; the opacity follows the tip's fade, sampled from the platform clock.

#include "Kestrova/Indicator/Toolkit.hpp"
#include "Platform/Dispatch.hpp"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Kestrova::UI {

class EscTipView final : public QWidget {
  public:
    explicit EscTipView(QWidget* parent = nullptr);
    ~EscTipView() override;

    void setCaps(std::vector<std::string> caps);
    void setFade(Fade fade);
    double opacity() const;
    // The texts in the order they are drawn: "Tip", each cap, "= Esc".
    std::vector<std::string> texts() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void tick();

    QLabel* tip_;
    QWidget* caps_;
    QLabel* esc_;
    QGraphicsOpacityEffect* opacity_;
    std::vector<std::string> capTexts_;
    Fade fade_;
    std::unique_ptr<Platform::Timer> ticker_; // while a fade runs
};

} // namespace Kestrova::UI
