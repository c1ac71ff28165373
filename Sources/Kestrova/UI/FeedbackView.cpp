/*
 * Shows a feedback form over a shared model and swaps it for a thank-you face once the report is
 * sent. Both faces are built in the constructor. After that the input controls' handlers write
 * into the model and call changed(), and the model's observer runs refresh(), which copies the
 * model back into the widgets with their signals blocked. Key presses in the child widgets reach
 * eventFilter() first, which turns Escape and Return into closing and sending. Sending goes
 * through startSend(), which leaves the work to the main queue.
 */
#include "Kestrova/UI/FeedbackView.hpp"
#include "Kestrova/UI/Controls.hpp"

#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Form.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace Kestrova::UI {

namespace {

using Case = FeedbackModel::Phase::Case;

constexpr const char* kSwitchDescription = "App and macOS version, permissions and Kestrova settings. No text you typed.";
constexpr int kFailureLines = 3;
constexpr int kTextPadding = 5, kPlaceholderTop = 1;

// Writes a style-sheet colour: the channels go from 0–1 to 0–255, rounded, while alpha stays a
// fraction, so (1, 0.5, 0, 0.6) gives "color: rgba(255, 128, 0, 0.6);".
QString colourCss(const Color& colour) {
    return QString("color: rgba(%1, %2, %3, %4);")
        .arg(std::lround(colour.red * 255))
        .arg(std::lround(colour.green * 255))
        .arg(std::lround(colour.blue * 255))
        .arg(colour.alpha);
}

QLabel* label(const QString& text, TextStyle style, const Color& colour, QWidget* parent,
              std::optional<FontWeight> weight = std::nullopt) {
    auto* result = new QLabel(text, parent);
    result->setFont(Look::font(style, weight));
    result->setStyleSheet(colourCss(colour));
    return result;
}

// A name that has no glyph gives an empty label, so the rest of the face is still built.
QLabel* symbol(std::string_view name, double size, const Color& colour, QWidget* parent) {
    auto* result = new QLabel(Look::Symbols::glyph(name).value_or(QString()), parent);
    result->setFont(Look::Symbols::font(size));
    result->setStyleSheet(colourCss(colour));
    return result;
}

// The small indeterminate spinner: its brightest spoke steps round once every `kTurn`, on the
// platform's clock, so it turns in virtual time under a simulation. It ticks only while shown.
class Spinner final : public QWidget {
  public:
    static constexpr int kSpokes = 8;
    static constexpr double kTurn = 0.8; // seconds

    explicit Spinner(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

  protected:
    void showEvent(QShowEvent*) override {
        // The phase counts from here, so each showing starts with the top spoke brightest.
        started_ = Platform::Clock::now();
        auto step = Platform::seconds(kTurn / kSpokes);
        ticker_ = Platform::Timer::repeating(Platform::Queue::main(), step, step, [this] { update(); });
    }
    void hideEvent(QHideEvent*) override { ticker_.reset(); }
    void paintEvent(QPaintEvent*) override {
        double elapsed = std::chrono::duration<double>(Platform::Clock::now() - started_).count();
        // One step is 0.8 / 8 = 0.1 s: 0.35 s after showing, the lead is spoke 3, and after 0.85 s
        // it has wrapped round to 8 % 8 = 0. The lead comes from the elapsed time and not from
        // counted ticks, so a late tick skips ahead instead of slowing the turn.
        auto lead = static_cast<int>(std::floor(elapsed / (kTurn / kSpokes))) % kSpokes;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        for (int index = 0; index < kSpokes; ++index) {
            // Fades behind the leading spoke, clockwise from the top.
            int behind = (lead - index + kSpokes) % kSpokes;
            // With lead 3, spoke 3 is 0 behind and gets alpha 215, spoke 2 is 1 behind and gets
            // 190, and spoke 4 is (3 - 4 + 8) % 8 = 7 behind and gets 40. Adding kSpokes keeps the
            // remainder from going negative, and with 8 spokes alpha stays between 40 and 215.
            QColor colour(0, 0, 0, 215 - behind * 25);
            painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
            // Turns the axes by 45° about the centre set by translate(), so the same line serves
            // for the next spoke.
            painter.rotate(360.0 / kSpokes);
        }
    }

  private:
    Platform::Clock::time_point started_{};
    std::unique_ptr<Platform::Timer> ticker_;
};

QLineEdit* lineEdit(const QString& prompt, QWidget* parent) {
    auto* field = new TextField(TextField::Kind::bare, parent);
    field->setPlaceholderText(prompt);
    field->setAlignment(Qt::AlignRight);
    return field;
}

// Shows or hides a part and has every widget around it measure itself again now. Until a window is
// first shown Qt re-measures nested rows only after its first layout, which would use the sizes
// from before the change and stretch the rows around a part hidden since.
void setShown(QWidget* part, bool shown) {
    // isHidden() tells the part's own setting; isVisible() would be false for every part until the
    // window is shown. When the part is already as asked, the walk up its parents is skipped.
    if (part->isHidden() != shown) return;
    part->setVisible(shown);
    for (auto* outer = part->parentWidget(); outer; outer = outer->parentWidget()) outer->updateGeometry();
}

// A list of identifiers has no spaces to break at: the shown text may break after each comma, so a
// line ends between two identifiers instead of inside one (or past the edge). What is sent is
// unchanged. As rich text, so that the label is measured by the same rules it is drawn with.
QString breakableList(const QString& text) {
    // The zero-width spaces go in before the conversion, which also escapes markup characters, so
    // a "<" in the text is shown as it stands. For example "a.b,c.d" may break between the comma
    // and "c.d" and nowhere else is a break added.
    return Qt::convertFromPlainText(QString(text).replace(",", QStringLiteral(",\u200B")));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

FeedbackView::FeedbackView(std::shared_ptr<FeedbackModel> model, std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), close_(std::move(close)) {
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Look::color(SystemColors::windowBackground));
    setPalette(palette);
    // One face at a time, and only the shown one counts towards the window's height.
    auto* faces = boxLayout<QVBoxLayout>(this, {}, 0);
    faces->addWidget(parts_.form = buildForm());
    faces->addWidget(parts_.sent = buildSent());
    // This finds the widgets that exist now, so it has to follow both builders; a widget added
    // later would need the filter installed separately. The first refresh() also needs the parts
    // of both faces.
    watchKeys(*this);
    observation_ = model_->observe([this] { refresh(); });
    refresh();
}

FeedbackView::~FeedbackView() {
    // The delayed focus may still be waiting when the view is closed early.
    if (focusing_) focusing_->cancel();
}

QWidget* FeedbackView::buildForm() {
    auto* form = new QWidget(this);
    auto* stack = boxLayout<QVBoxLayout>(form, {}, 0);
    auto* sections = new QWidget(form);
    // Under the transparent title bar, as the grouped form insets itself.
    auto* column = boxLayout<QVBoxLayout>(sections, {20, 40, 20, 16}, 16);

    auto* first = new FormSection({}, sections);
    std::vector<QString> titles;
    for (auto& kind : kFeedbackKinds) titles.push_back(Look::text(kind.title));
    auto* track = new SegmentedControl(titles, true, first);
    track->setAccessibleName("Kind");
    // The titles were made from kFeedbackKinds in order, so a segment and its kind share an index.
    // The handler captures the kind by value and does not depend on the loop variable.
    for (size_t index = 0; index < track->segments().size(); ++index) {
        auto* segment = track->segments()[index];
        parts_.kinds.push_back(segment);
        QObject::connect(segment, &QAbstractButton::clicked, this, [this, which = kFeedbackKinds[index].kind] {
            model_->kind = which;
            model_->changed();
        });
    }
    first->addRow(track);
    parts_.summary = lineEdit("One line, optional", first);
    first->addLabelledRow("Summary", parts_.summary);
    // The model gets the text at each edit. When refresh() runs afterwards it finds field and
    // model equal and leaves the field alone, so the cursor stays where the user is typing.
    QObject::connect(parts_.summary, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->title = utf8(text);
        model_->changed();
    });
    column->addWidget(first);

    auto* second = new FormSection("Details", sections);
    parts_.details = new QPlainTextEdit(second);
    parts_.details->setFont(Look::font(TextStyle::body));
    parts_.details->setMinimumHeight(150);
    parts_.details->setFrameShape(QFrame::NoFrame);
    // Typed text starts 5 pt in, as the system's text views pad their lines, where the placeholder stands.
    parts_.details->setStyleSheet(
        QString("QPlainTextEdit { background: transparent; padding: 0 %1px; }").arg(kTextPadding));
    // The document's default margin would add to the style sheet's padding and push the typed text
    // away from the placeholder.
    parts_.details->document()->setDocumentMargin(0);
    parts_.placeholder = label({}, TextStyle::body, SystemColors::tertiaryLabel, parts_.details->viewport());
    // Lets a click on the prompt through to the editor beneath, which would otherwise not get it.
    parts_.placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    parts_.placeholder->setWordWrap(true);
    parts_.placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label is a child of the viewport, which already lies inside the 5 px padding, so x = 0
    // lines up with the typed text. No layout manages it: fitPlaceholder() has to size it.
    parts_.placeholder->move(0, kPlaceholderTop);
    // Needed for the viewport's resize events. watchKeys() installs the same filter again later,
    // which Qt treats as moving it, so events still arrive once.
    parts_.details->viewport()->installEventFilter(this);
    QObject::connect(parts_.details, &QPlainTextEdit::textChanged, this, [this] {
        model_->message = utf8(parts_.details->toPlainText());
        model_->changed();
    });
    second->addRow(parts_.details);
    column->addWidget(second);

    auto* third = new FormSection({}, sections);
    parts_.email = lineEdit("Optional, for a reply and status updates", third);
    parts_.email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    third->addLabelledRow("Email", parts_.email);
    QObject::connect(parts_.email, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->email = utf8(text);
        model_->changed();
    });
    auto* switchRow = new QWidget(third);
    auto* switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    auto* switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    switchTexts->addWidget(label("Include diagnostics", TextStyle::body, SystemColors::label, switchRow));
    auto* description = label(kSwitchDescription, TextStyle::callout, SystemColors::secondaryLabel, switchRow);
    description->setWordWrap(true);
    switchTexts->addWidget(description);
    switchLayout->addLayout(switchTexts, 1);
    parts_.diagnosticsSwitch = new Switch(switchRow);
    parts_.diagnosticsSwitch->setAccessibleName("Include diagnostics");
    switchLayout->addWidget(parts_.diagnosticsSwitch, 0, Qt::AlignVCenter);
    QObject::connect(parts_.diagnosticsSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        model_->includeDiagnostics = on;
        model_->changed();
    });
    third->addRow(switchRow);

    auto* disclosureRow = new QWidget(third);
    auto* disclosureLayout = new QVBoxLayout(disclosureRow);
    disclosureLayout->setContentsMargins(0, 0, 0, 0);
    auto* disclosure = new Disclosure("Show what is sent", disclosureRow);
    parts_.disclosure = disclosure;
    disclosureLayout->addWidget(disclosure);
    // The text is taken from the model once, while the form is built; refresh() changes only
    // whether it is shown.
    parts_.diagnostics = new QLabel(breakableList(Look::text(model_->diagnostics())), disclosureRow);
    parts_.diagnostics->setTextFormat(Qt::RichText); // made from plain text, nothing in it is markup
    parts_.diagnostics->setFont(Look::font(TextStyle::caption, std::nullopt, FontDesign::Monospaced));
    parts_.diagnostics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    parts_.diagnostics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    parts_.diagnostics->setWordWrap(true);
    parts_.diagnostics->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    disclosureLayout->addWidget(parts_.diagnostics);
    QObject::connect(disclosure, &QAbstractButton::toggled, this, [this](bool open) {
        // Whether the list is open belongs to this view and not to the model, so refresh() is
        // called directly.
        showDiagnostics_ = open;
        refresh();
    });
    third->addRow(disclosureRow);
    parts_.footer = third->footer();
    parts_.footer->setText("This does not look like an email address.");
    parts_.footer->setStyleSheet(colourCss(SystemColors::red));
    column->addWidget(third);
    column->addStretch(1);
    stack->addWidget(sections);

    auto* bar = new QWidget(form);
    auto* row = boxLayout<QHBoxLayout>(bar, {20, 0, 20, 18}, 12);
    auto* failure = new QWidget(bar);
    auto* failureRow = boxLayout<QHBoxLayout>(failure, {}, 4);
    failureRow->addWidget(symbol("exclamationmark.triangle.fill", 14, SystemColors::red, failure), 0, Qt::AlignTop);
    parts_.failure = label({}, TextStyle::callout, SystemColors::red, failure);
    parts_.failure->setWordWrap(true);
    // Allows three lines of the label's own font: with a line spacing of 15 the limit is 45. It is
    // worked out after label() has set the font, as another font would give another height.
    parts_.failure->setMaximumHeight(QFontMetrics(parts_.failure->font()).lineSpacing() * kFailureLines);
    failureRow->addWidget(parts_.failure, 1);
    row->addWidget(failure, 1);
    parts_.spinner = new Spinner(bar);
    row->addWidget(parts_.spinner);
    parts_.sending = label("Sending…", TextStyle::body, SystemColors::secondaryLabel, bar);
    row->addWidget(parts_.sending);
    // Takes up the free width while the failure row is hidden, which keeps the buttons at the
    // right. While that row is shown, its stretch factor of 1 gives it the width instead.
    row->addStretch();
    parts_.cancel = new GlassButton("Cancel", Prominent::No, bar);
    QObject::connect(parts_.cancel, &QAbstractButton::clicked, this, [this] { close_(); });
    row->addWidget(parts_.cancel);
    parts_.send = new GlassButton("Send", Prominent::Yes, bar);
    QObject::connect(parts_.send, &QAbstractButton::clicked, this, [this] { startSend(); });
    row->addWidget(parts_.send);
    stack->addWidget(bar);
    return form;
}

// Builds the face shown after a successful send. Its text stays empty until refresh() finds the
// sent phase, and the equal stretches at both ends keep the contents centred vertically.
QWidget* FeedbackView::buildSent() {
    auto* sent = new QWidget(this);
    auto* column = boxLayout<QVBoxLayout>(sent, {36, 36, 36, 36}, 14);
    column->addStretch(1);
    column->addWidget(symbol("checkmark.circle.fill", 44, SystemColors::green, sent), 0, Qt::AlignHCenter);
    column->addWidget(label("Thank you", TextStyle::title2, SystemColors::label, sent, FontWeight::Semibold), 0,
                      Qt::AlignHCenter);
    parts_.sentText = label({}, TextStyle::body, SystemColors::secondaryLabel, sent);
    parts_.sentText->setAlignment(Qt::AlignCenter);
    parts_.sentText->setWordWrap(true);
    parts_.sentText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(parts_.sentText);
    column->addSpacing(6);
    parts_.done = new GlassButton("Done", Prominent::Yes, sent);
    QObject::connect(parts_.done, &QAbstractButton::clicked, this, [this] { close_(); });
    column->addWidget(parts_.done, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return sent;
}

void FeedbackView::refresh() {
    auto& model = *model_;
    auto& phase = model.phase();
    // The kind's numeric value is used as a position in the segments, so the enumeration has to
    // keep the order of kFeedbackKinds; otherwise another segment than the one clicked would be
    // checked.
    auto kind = static_cast<size_t>(model.kind);
    for (size_t index = 0; index < parts_.kinds.size(); ++index) {
        QSignalBlocker quiet(parts_.kinds[index]);
        parts_.kinds[index]->setChecked(index == kind);
    }
    auto setText = [](QLineEdit* field, const std::string& text) {
        if (utf8(field->text()) == text) return;
        // Without the blocker, setText() would emit textChanged, whose handler writes to the model
        // and calls changed() in the middle of this refresh.
        QSignalBlocker quiet(field);
        field->setText(Look::text(text));
    };
    setText(parts_.summary, model.title);
    setText(parts_.email, model.email);
    // setPlainText() resets the cursor and the undo history, so it runs only when the model's
    // message differs from what the editor holds.
    if (utf8(parts_.details->toPlainText()) != model.message) {
        QSignalBlocker quiet(parts_.details);
        parts_.details->setPlainText(Look::text(model.message));
    }
    // The prompt depends on the kind and may wrap to another number of lines, so it is measured
    // again after the text is set.
    parts_.placeholder->setText(Look::text(info(model.kind).placeholder));
    fitPlaceholder();
    parts_.placeholder->setVisible(model.message.empty());
    {
        QSignalBlocker quiet(parts_.diagnosticsSwitch);
        parts_.diagnosticsSwitch->setChecked(model.includeDiagnostics);
    }
    // Hides the whole row, the disclosure and the list together. showDiagnostics_ is kept, so a
    // list that was open is open again when the switch is turned back on.
    setShown(parts_.disclosure->parentWidget(), model.includeDiagnostics);
    parts_.disclosure->update();
    setShown(parts_.diagnostics, showDiagnostics_);
    setShown(parts_.footer, !model.emailLooksValid());

    // phase.text has two uses: the reason after a failure and the report's reference after a send.
    // A failure without a reason shows no failure row.
    bool failed = phase.is == Case::failed && !phase.text.empty();
    parts_.failure->setText(failed ? Look::text(phase.text) : QString());
    setShown(parts_.failure, failed);
    setShown(parts_.failure->parentWidget(), failed);
    setShown(parts_.spinner, phase.is == Case::sending);
    setShown(parts_.sending, phase.is == Case::sending);
    parts_.send->setEnabled(model.canSend());

    if (phase.is == Case::sent)
        parts_.sentText->setText(phase.text.empty()
                                     ? QString("Your report was sent.")
                                     : Look::text("Your report is " + phase.text +
                                                  ". Mention it if you write to us about it."));
    // The two conditions are opposites, so one face is left showing whichever phase the model is
    // in.
    setShown(parts_.form, phase.is != Case::sent);
    setShown(parts_.sent, phase.is == Case::sent);
    updateGeometry();
}

void FeedbackView::startSend() {
    // Send runs as work of its own, after the click (or the key) that asked for it has been handled.
    std::weak_ptr<FeedbackModel> weak = model_;
    // The task holds the model weakly and does not touch the view, so either may be gone by the
    // time it runs. canSend() is asked again because the state may have changed since the click or
    // key press, for instance through an earlier queued send.
    Platform::Queue::main()->async([weak] {
        if (auto model = weak.lock(); model && model->canSend()) model->send();
    });
}

void FeedbackView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing moves the focus; a later one leaves it where the user had it.
    if (shown_) return;
    shown_ = true;
    // The QPointer turns null if the editor is destroyed before the delay ends.
    QPointer<QPlainTextEdit> details = parts_.details;
    focusing_ = Platform::Queue::main()->asyncAfter(Platform::seconds(kFocusDelay), [details] {
        if (details) details->setFocus(Qt::OtherFocusReason);
    });
}

void FeedbackView::watchKeys(QWidget& root) {
    root.installEventFilter(this);
    for (auto* child : root.findChildren<QWidget*>()) child->installEventFilter(this);
}

void FeedbackView::fitPlaceholder() {
    // A wrapping label has a height only for a given width, so the width is fixed first and
    // adjustSize() then finds the height. This runs after each change of the prompt and each
    // resize of the viewport.
    parts_.placeholder->setFixedWidth(parts_.details->viewport()->width());
    parts_.placeholder->adjustSize();
}

bool FeedbackView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parts_.details->viewport()) fitPlaceholder();
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    bool sent = model_->phase().is == Case::sent;
    // Escape closes the form even during a send. On the thank-you face it is not taken here and
    // goes on to the focused widget.
    if (key->key() == Qt::Key_Escape && !sent) {
        close_();
        return true;
    }
    bool plainReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                       !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
    // Return with Shift or Option is passed on, so in the details editor it still starts a new
    // line; plain Return and Enter do not reach the editor.
    if (!plainReturn) return QWidget::eventFilter(watched, event);
    if (sent) {
        close_();
        return true;
    }
    // Return is the default action; it does nothing while Send is off.
    if (parts_.send->isEnabled()) startSend();
    // Taken even when nothing was sent, or the key would go on to the editor and insert a line
    // break.
    return true;
}

} // namespace Kestrova::UI
