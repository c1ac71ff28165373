/*
 * Builds the two halves of the Vim step and keeps both in line with one shared demo model. Each
 * half observes the model on its own: a notification makes the copy column read the task flags
 * again, and makes the window read the engine's text, mode and pending keys again. Data runs one
 * way, from model to widgets; the reset button is the one control here that calls back into the
 * model. Both constructors end by refreshing once by hand, so the first drawing needs no
 * notification.
 */
#include "Kestrova/UI/Onboarding/VimDemo.hpp"

#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/DemoParts.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"
#include "Kestrova/UI/Onboarding/StepsView.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace Kestrova::UI {

using OnboardingInk::white;

namespace {

struct ModeEntry {
    KsVim::Mode mode;
    const char* text;
};
// Searched from the top by pillText; a mode with no entry here gets an empty pill.
constexpr ModeEntry kModes[] = {
    {KsVim::Mode::normal, "NORMAL"},     {KsVim::Mode::insert, "INSERT"}, {KsVim::Mode::visual, "VISUAL"},
    {KsVim::Mode::visualLine, "V-LINE"}, {KsVim::Mode::search, "SEARCH"}, {KsVim::Mode::command, "COMMAND"},
};

// The mode's name on a capsule: green in Insert mode, near black otherwise.
class ModePill final : public QWidget {
  public:
    explicit ModePill(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
    // The mode is stored before the size is taken, because sizeHint measures the name of the
    // stored mode; the other order would leave the pill as wide as the previous name.
    void setMode(KsVim::Mode mode) {
        mode_ = mode;
        setFixedSize(sizeHint());
        update();
    }
    QString text() const { return VimDemo::pillText(mode_); }
    // Leaves 12 units beside the name on either side and 5 above and below, rounded up so that a
    // fractional text width is not cut: an advance of 50.3 gives 75.
    QSize sizeHint() const override {
        QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 24)),
                static_cast<int>(std::ceil(metrics.height() + 10))};
    }
    // Hides QWidget's own font(), so that measuring and painting share one face; a font set on the
    // widget from outside changes neither.
    QFont font() const { return Look::font(Font{12, FontWeight::Bold, FontDesign::Rounded}); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF shape(rect());
        auto capsule = Look::continuousRect(shape, shape.height() / 2);
        painter.fillPath(capsule, mode_ == KsVim::Mode::insert ? OnboardingInk::green(0.7)
                                                               : QColor::fromRgbF(0, 0, 0, 0.85f));
        Look::strokeInside(painter, shape, shape.height() / 2, white(0.18), 1);
        painter.setFont(font());
        painter.setPen(white());
        painter.drawText(shape, Qt::AlignCenter, text());
    }

  private:
    KsVim::Mode mode_ = KsVim::Mode::insert;
};

} // namespace

const char* VimDemo::pillText(KsVim::Mode mode) {
    for (auto& entry : kModes)
        if (entry.mode == mode) return entry.text;
    return "";
}

// VimCopy --------------------------------------------------------------------------------------------

VimCopy::VimCopy(std::shared_ptr<OnboardingModel>, std::shared_ptr<VimDemoModel> demo, QWidget* parent)
    : QWidget(parent), demo_(std::move(demo)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new StepTitle("chevron.right.2", "Vim in every text field",
                      "Press Esc and the text field turns into Vim\u2019s Normal mode. Real Vim keys, in "
                      "Mail, Notes, a browser, anywhere you type.",
                      this));
    column->addSpacing(6);
    // Starts empty: the refresh at the end of the constructor fills it, so the list must exist
    // before that call.
    tasks_ = new TaskList({}, this);
    column->addWidget(tasks_);
    column->addSpacing(8);
    reset_ = new PlainButton("Reset text", Look::font(TextStyle::callout), white(0.5), this);
    column->addWidget(reset_, 0, Qt::AlignLeft);
    connect(reset_, &QAbstractButton::clicked, this, [this] { demo_->reset(); });
    // The callback holds a bare this, which is why the token is kept for the destructor.
    token_ = demo_->observe([this] { refresh(); });
    refresh();
}

VimCopy::~VimCopy() {
    // The model is shared and can outlive this column; without this, its next notification would
    // call into a destroyed widget.
    demo_->removeObserver(token_);
}

void VimCopy::refresh() {
    // Each item is a label, whether it is done by the model's flag at this moment, and its keys.
    // No progress is kept in this class, so the model alone decides what is ticked.
    tasks_->setItems({
        {"Enter Normal mode", demo_->enteredNormal(), {"Esc"}},
        {"Move around", demo_->moved(), {"h", "j", "k", "l"}},
        {"Delete something", demo_->deleted(), {"x", "dd"}},
        {"Type again", demo_->typedAgain(), {"i", "o"}},
    });
}

// EditorView -----------------------------------------------------------------------------------------

EditorView::EditorView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
}

void EditorView::setText(EditorText text) {
    text_ = std::move(text);
    update();
}

// Lays the text out from scratch at every paint and caches nothing, so a new text or width needs
// no more than a repaint.
void EditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF shape(rect());
    painter.fillPath(Look::continuousRect(shape, 10), white(0.06));
    Look::strokeInside(painter, shape, 10, Look::ink(Ink::accent, 0.7), 1.5);

    QString shown = QString::fromUtf16(text_.text.data(), static_cast<qsizetype>(text_.text.size()));
    // A text layout breaks lines only at the line separator; one unit for one, so the runs still fit.
    shown.replace(QChar('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, Look::font(Font{16, FontWeight::Regular, FontDesign::Monospaced}));
    QList<QTextLayout::FormatRange> formats;
    for (auto& run : text_.runs) {
        QTextCharFormat format;
        // Plain runs get no format and take the pen set before drawing. The bar cursor only
        // recolours its characters, the block inverts them to black on white, and a selection
        // changes the background alone, so its text keeps the pen's colour.
        switch (run.look) {
        case EditorText::Look::plain:
            continue;
        case EditorText::Look::bar:
            format.setForeground(OnboardingInk::green());
            break;
        case EditorText::Look::block:
            format.setBackground(Qt::white);
            format.setForeground(Qt::black);
            break;
        case EditorText::Look::selected:
            format.setBackground(Look::ink(Ink::accent, 0.6));
            break;
        }
        // Start and length go in unconverted: both sides count UTF-16 units, so any change to the
        // shown text must keep its length.
        formats.append({run.start, run.length, format});
    }
    layout.setFormats(formats);
    QTextOption option;
    // Breaks between words where it can, and inside a word too long for a line, so nothing runs
    // past the right padding.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    constexpr double padding = 16, lineSpacing = 5;
    // The padding counts on both sides: a box 400 wide leaves lines of 368.
    double width = shape.width() - 2 * padding, y = 0;
    layout.beginLayout();
    for (;;) {
        auto line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height() + lineSpacing;
    }
    layout.endLayout();
    painter.setPen(white(0.92));
    // The box has a fixed height, so lines that don't fit are cut here instead of being painted
    // over the border.
    painter.setClipRect(shape.adjusted(1, 1, -1, -1));
    layout.draw(&painter, {padding, padding}, formats);
}

// VimDemo --------------------------------------------------------------------------------------------

VimDemo::VimDemo(std::shared_ptr<VimDemoModel> demo, QWidget* parent)
    : QWidget(parent), demo_(std::move(demo)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    editor_ = new EditorView(content);
    column->addWidget(editor_);
    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    pill_ = new ModePill(content);
    status->addWidget(pill_, 0, Qt::AlignVCenter);
    pending_ = copyLabel("", Look::font(Font{13, FontWeight::Regular, FontDesign::Monospaced}), 0.6, content);
    pending_->setWordWrap(false);
    status->addWidget(pending_, 0, Qt::AlignVCenter);
    // Takes up the free width, which holds the hint at the right edge and keeps the pill and
    // pending keys in place when the hint hides.
    status->addStretch(1);
    hint_ = copyLabel("Esc leaves the field", Look::font(Font{12}), 0.4, content);
    hint_->setWordWrap(false);
    status->addWidget(hint_, 0, Qt::AlignVCenter);
    column->addLayout(status);
    column->addStretch(1);
    window_ = new DemoWindow("Notes", content, this);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(window_, 0, Qt::AlignCenter);
    token_ = demo_->observe([this] { rebuild(); });
    // Needs the editor, pill and both labels, so it comes after all of them are made.
    rebuild();
}

VimDemo::~VimDemo() {
    // As in VimCopy, the callback holds this and must be gone before the widget is.
    demo_->removeObserver(token_);
}

QString VimDemo::pill() const {
    // The header knows the pill only as a QWidget, its class being local to this file. The cast
    // holds because the constructor stores nothing but a ModePill there.
    return static_cast<ModePill*>(pill_)->text();
}

// Copies the engine's whole visible state into the widgets, whatever changed, so a caller needn't
// say what did. The hint goes with Normal mode alone.
void VimDemo::rebuild() {
    auto& engine = demo_->engine;
    editor_->setText(EditorText::build(engine));
    static_cast<ModePill*>(pill_)->setMode(engine.mode);
    pending_->setText(Look::text(engine.pendingDescription()));
    hint_->setVisible(engine.mode == KsVim::Mode::normal);
}

QWidget* makeVimCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent) {
    return new VimCopy(model, model->vim, parent);
}

QWidget* makeVimDemo(const std::shared_ptr<OnboardingModel>& model, QWidget* parent) {
    return new VimDemo(model->vim, parent);
}

} // namespace Kestrova::UI
