#pragma once
// The Vim step: its copy (title, the four tasks, "Reset text") and the fake "Notes" window whose
// editor draws the demo's own Vim engine (text, cursor, selection), its mode as a pill and what is
// pending, redrawn on each tick of the model. Main thread only.

#include "Kestrova/Onboarding/DemoModels.hpp"
#include "Kestrova/Onboarding/OnboardingModel.hpp"
#include "Kestrova/UI/Onboarding/EditorText.hpp"

#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>

namespace Kestrova::UI {

class DemoWindow;
class PlainButton;
class TaskList;

class VimCopy final : public QWidget {
  public:
    VimCopy(std::shared_ptr<OnboardingModel> model, std::shared_ptr<VimDemoModel> demo,
            QWidget* parent = nullptr);
    ~VimCopy() override;
    TaskList* tasks() const { return tasks_; }
    PlainButton* reset() const { return reset_; }

  private:
    void refresh();

    std::shared_ptr<VimDemoModel> demo_;
    Observable::Token token_ = 0;
    TaskList* tasks_;
    PlainButton* reset_;
};

// The editor box: 190 points high, never scrolled.
class EditorView final : public QWidget {
  public:
    static constexpr int kHeight = 190;
    explicit EditorView(QWidget* parent = nullptr);
    void setText(EditorText text);
    const EditorText& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    EditorText text_;
};

class VimDemo final : public QWidget {
  public:
    explicit VimDemo(std::shared_ptr<VimDemoModel> demo, QWidget* parent = nullptr);
    ~VimDemo() override;
    EditorView* editor() const { return editor_; }
    // The pill's text, the pending keys and whether the Normal-mode hint shows.
    QString pill() const;
    QLabel* pending() const { return pending_; }
    QLabel* hint() const { return hint_; }
    DemoWindow* window() const { return window_; }
    static const char* pillText(KsVim::Mode mode);

  private:
    void rebuild();

    std::shared_ptr<VimDemoModel> demo_;
    Observable::Token token_ = 0;
    DemoWindow* window_;
    EditorView* editor_;
    QWidget* pill_;
    QLabel* pending_;
    QLabel* hint_;
};

QWidget* makeVimCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);
QWidget* makeVimDemo(const std::shared_ptr<OnboardingModel>& model, QWidget* parent);

} // namespace Kestrova::UI
