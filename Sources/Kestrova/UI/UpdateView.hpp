#pragma once
// The update framework's window on the settings look: the program's icon beside what the cycle
// shows now (the update found with its release notes and Install / Later, the download's bytes
// against the announced length, or the outcome with OK), laid out again as the model changes.

#include "Kestrova/Services/UpdateWindow.hpp"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;

namespace Kestrova::UI {

class UpdateView final : public QWidget {
  public:
    static constexpr int kWidth = 460;
    explicit UpdateView(std::shared_ptr<UpdateFramework::UpdateWindowModel> model, QWidget* parent = nullptr);

    struct Parts {
        QLabel* title = nullptr;
        QLabel* message = nullptr;
        QLabel* notes = nullptr;
        QWidget* progress = nullptr;
        QAbstractButton* install = nullptr;
        QAbstractButton* later = nullptr;
        QAbstractButton* done = nullptr;
    };
    const Parts& parts() const { return parts_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void build();

    std::shared_ptr<UpdateFramework::UpdateWindowModel> model_;
    std::shared_ptr<void> observation_;
    QWidget* body_ = nullptr;
    Parts parts_;
};

} // namespace Kestrova::UI
