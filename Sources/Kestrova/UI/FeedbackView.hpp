#pragma once
// The feedback window's content over one model: the form while the report is written, sent or
// refused, and the thank-you once it went through. Every field writes back to the model as it is
// typed; the model's changes redraw the view. Esc is Cancel, Return is Send (Done once sent);
// Shift or Option with Return still breaks a line in the details. Main thread only.

#include "Kestrova/Services/FeedbackModel.hpp"
#include "Platform/Dispatch.hpp"

#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace Kestrova::UI {

class GlassButton;

class FeedbackView final : public QWidget {
  public:
    static constexpr int kWidth = 560;
    static constexpr double kFocusDelay = 0.15;

    FeedbackView(std::shared_ptr<FeedbackModel> model, std::function<void()> close, QWidget* parent = nullptr);
    ~FeedbackView() override;

    // The parts a person sees and uses, named for the scenarios that drive them.
    struct Parts {
        std::vector<QAbstractButton*> kinds;
        QLineEdit* summary;
        QPlainTextEdit* details;
        QLabel* placeholder;
        QLineEdit* email;
        QAbstractButton* diagnosticsSwitch;
        QAbstractButton* disclosure;
        QLabel* diagnostics;
        QLabel* footer;
        QLabel* failure;
        QWidget* spinner;
        QLabel* sending;
        GlassButton* cancel;
        GlassButton* send;
        QWidget* form;
        QWidget* sent;
        QLabel* sentText;
        GlassButton* done;
    };
    const Parts& parts() const { return parts_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildForm();
    QWidget* buildSent();
    void refresh();
    void fitPlaceholder();
    void startSend();
    void watchKeys(QWidget& root);

    std::shared_ptr<FeedbackModel> model_;
    std::function<void()> close_;
    std::shared_ptr<void> observation_;
    std::shared_ptr<Platform::Cancellable> focusing_;
    bool shown_ = false;
    bool showDiagnostics_ = false;
    Parts parts_{};
};

} // namespace Kestrova::UI
