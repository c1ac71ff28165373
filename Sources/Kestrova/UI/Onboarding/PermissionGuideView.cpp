/*
 * Shows the permission helper panel and rebuilds its whole content whenever the model reports a
 * change. build() retires the old content, makes the widgets the model's state calls for, records
 * them in parts_ and fits the panel's height to them. While a permission is still to be given, the
 * panel holds a chip with an invisible drag source over it, which turns a press and a move into a
 * drag of the application's own bundle. Closing and resetting go to the callbacks given at
 * construction; restarting is called directly.
 */
#include "Kestrova/UI/Onboarding/PermissionGuideView.hpp"

#include "Kestrova/Onboarding/Restart.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Controls.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Workspace.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <string>

namespace Kestrova::UI {

namespace {

// Plain text, so no character in a message is read as markup, with the colour set through the
// palette.
QLabel* label(const QString& text, QFont font, QColor color, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, color);
    shown->setPalette(palette);
    return shown;
}

// A name without a glyph gives an empty label instead of failing, so the layout around it still
// holds.
QLabel* symbol(std::string_view name, double size, std::optional<FontWeight> weight, QColor color,
               QWidget* parent) {
    return label(Look::Symbols::glyph(name).value_or(QString()), Look::Symbols::font(size, weight), color,
                 parent);
}

// Wraps onto as many lines as it needs within the width it gets.
QLabel* wrapping(QLabel* shown) {
    shown->setWordWrap(true);
    // Takes the width on offer, and treats the height it asks for as the least it can have.
    shown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return shown;
}

QFont systemFont(double size, FontWeight weight = FontWeight::Regular) {
    return Look::font(Font{size, weight});
}

// The step's number on a filled accent circle.
class StepNumber final : public QWidget {
  public:
    StepNumber(QString number, QWidget* parent) : QWidget(parent), number_(std::move(number)) {
        setFixedSize(18, 18);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::ink(Ink::accent, 0.9));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(systemFont(11, FontWeight::Bold));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, number_);
    }

  private:
    QString number_;
};

// The restart row's ground: the accent colour, faint, in a rounded shape.
class RestartRow final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Look::continuousRect(QRectF(rect()), 10), Look::ink(Ink::accent, 0.12));
    }
};

// Builds one numbered line and appends its text label to `shown`, so the caller's list follows the
// order of the calls. The row and everything in it belong to the parent.
QWidget* instruction(const QString& number, const QString& text, std::vector<QLabel*>& shown,
                     QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new StepNumber(number, row), 0, Qt::AlignTop);
    auto* words = wrapping(label(text, systemFont(12), Look::ink(Ink::primary), row));
    // On the number's first line: the text's first baseline beside the number's.
    words->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    words->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(words, 1, Qt::AlignTop);
    shown.push_back(words);
    return row;
}

std::string fileURL(const std::string& path) {
    std::string url = "file://" + path;
    if (!url.ends_with('/')) url += '/'; // a bundle is a folder
    return url;
}

} // namespace

AppDragSource::AppDragSource(QWidget* parent) : QWidget(parent) {
    // Two flags carry the gesture: a left press sets pressed_, the first move after it sets
    // dragging_ and starts the session, and a release clears both.
    setToolTip("Drag into the permission list");
    setCursor(Qt::OpenHandCursor);
}

// Taken here, so the press neither reaches the panel (which would move or activate it) nor starts anything.
void AppDragSource::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void AppDragSource::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // Needs a press that began here, no session started yet and the left button still down.
    // Without dragging_ every further move would begin another session. There is no least
    // distance: the first move that passes is enough.
    if (!pressed_ || dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    dragging_ = true;
    auto bundlePath = Platform::Bundle::main().bundlePath;
    auto& workspace = Platform::workspace();
    auto at = event->position();
    Platform::DragSession session;
    session.fileURLs = {fileURL(bundlePath)};
    session.image = workspace.iconForFile(bundlePath);
    // Centres the icon on the pointer by starting half its size to the left and above.
    session.imageFrame = {{at.x() - kImageSize / 2, at.y() - kImageSize / 2}, {kImageSize, kImageSize}};
    // Copy is the one operation offered, so the drop cannot move the application away from where
    // it is.
    session.operations = {Platform::DragOperation::copy};
    workspace.beginDraggingSession(session);
}

void AppDragSource::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Clearing both flags makes the next press able to start a drag again.
    pressed_ = false;
    dragging_ = false;
}

DragChip::DragChip(QWidget* parent) : QWidget(parent) {
    setToolTip("Drag into the permission list");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    layout->addWidget(new AppGlyph(52, this), 0, Qt::AlignHCenter);
    auto* caption = new QWidget(this);
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    captionLayout->setSpacing(3);
    captionLayout->addWidget(symbol("hand.draw", 10, std::nullopt, Look::ink(Ink::secondary), caption));
    captionLayout->addWidget(
        label("Drag me", systemFont(10, FontWeight::Semibold), Look::ink(Ink::secondary), caption));
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    source_ = new AppDragSource(this);
    // Raised above the icon and the caption, so presses anywhere on the chip land on it. It draws
    // nothing, and what lies below shows through.
    source_->raise();
}

void DragChip::resizeEvent(QResizeEvent*) {
    // The drag source is not in the layout, so its size has to follow the chip's by hand.
    source_->setGeometry(rect());
}

void DragChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point in on each side, because a line of width 1 is centred on its path: on a chip
    // 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 100 without being cut.
    QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    auto path = Look::continuousRect(shape, 12);
    painter.fillPath(path, Look::ink(Ink::primary, 0.08));
    QPen dashed(Look::ink(Ink::primary, 0.15), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dashes are measured in pen widths; at width 1 that is 4 points drawn and 3 left out.
    dashed.setDashPattern({4, 3});
    dashed.setMiterLimit(10);
    painter.setPen(dashed);
    painter.drawPath(path);
}

// The outer layout must be there before build(), which adds the content to it. Observing starts
// once the first content stands. The model must not be null, as it is used here and in the
// destructor unchecked.
PermissionGuideView::PermissionGuideView(std::shared_ptr<PermissionGuideModel> model,
                                         std::function<void()> onClose, std::function<void()> onReset,
                                         QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onClose_(std::move(onClose)), onReset_(std::move(onReset)) {
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    build();
    token_ = model_->observe([this] { build(); });
}

PermissionGuideView::~PermissionGuideView() {
    // The observer holds a plain pointer to this view, so it has to be gone before the view is.
    model_->removeObserver(token_);
}

// Runs once at construction and again on each change of the model. Nothing is carried over from
// the previous content, so what is shown follows from the model alone.
void PermissionGuideView::build() {
    if (content_) {
        // Hidden at once so it no longer counts in the layout, but deleted later: the change may
        // come from a click on one of its own buttons, whose signal is still being delivered.
        content_->hide();
        content_->deleteLater();
    }
    // Emptied first, so parts this state does not have do not keep pointing into the content on
    // its way out.
    parts_ = {};
    auto& model = *model_;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    // The finished state is settled first; the current permission is asked for only while there is
    // one left to give.
    if (model.finished()) {
        auto green = Look::system(SystemColors::green);
        header->addWidget(symbol("checkmark.circle.fill", 14, FontWeight::Semibold, green, content_));
        parts_.header =
            label("All set. Kestrova is allowed.", systemFont(14, FontWeight::Semibold), green, content_);
    } else {
        auto text = "Step " + std::to_string(model.position()) + " of " + std::to_string(model.total()) +
                    ": allow Kestrova in " + PermissionGuide::displayName(model.current());
        parts_.header =
            label(Look::text(text), systemFont(14, FontWeight::Semibold), Look::ink(Ink::primary), content_);
    }
    header->addWidget(parts_.header);
    // Keeps a gap after the heading and lets the stretch take the rest, which pushes the close
    // button to the right edge.
    header->addSpacing(8);
    header->addStretch(1);
    auto* close = new SymbolButton("xmark", 11, content_);
    close->setFont(Look::Symbols::font(11, FontWeight::Bold));
    close->setToolTip("Close this helper");
    close->setFixedSize(22, 22);
    // The button is the connection's context, so the connection ends with it on the next rebuild.
    // An empty callback is allowed and makes the click do nothing.
    QObject::connect(close, &QPushButton::clicked, close, [this] {
        if (onClose_) onClose_();
    });
    parts_.close = close;
    header->addWidget(close);
    stack->addLayout(header);

    // Left out when finished, so the panel shrinks to its heading line.
    if (!model.finished()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        parts_.chip = new DragChip(content_);
        row->addWidget(parts_.chip, 0, Qt::AlignVCenter);
        auto* steps = new QWidget(content_);
        auto* stepsLayout = new QVBoxLayout(steps);
        stepsLayout->setContentsMargins(0, 0, 0, 0);
        stepsLayout->setSpacing(5);
        stepsLayout->addWidget(
            instruction("1", "Drag the Kestrova icon into the list above.", parts_.instructions, steps));
        stepsLayout->addWidget(instruction("2", "Turn its switch on. Enter your password if asked.",
                                           parts_.instructions, steps));
        row->addWidget(steps, 1, Qt::AlignVCenter);
        stack->addLayout(row);
        parts_.hint = wrapping(
            label(Look::text("Don’t see the list? Click “+” under it and choose Kestrova from Applications."),
                  systemFont(11), Look::ink(Ink::secondary), content_));
        stack->addWidget(parts_.hint);
    }

    if (model.offerRestart() && !model.finished()) {
        // Chooses the row's form. When a restart is likely what is missing, there is one button,
        // the prominent restart; otherwise the text also offers a reset, and both buttons are
        // plain.
        bool likely = model.restartLikely();
        auto* restartRow = new RestartRow(content_);
        auto* row = new QHBoxLayout(restartRow);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        row->addWidget(
            symbol("arrow.clockwise.circle.fill", 16, std::nullopt, Look::ink(Ink::accent), restartRow));
        parts_.restartText = wrapping(label(
            Look::text(likely ? "Allowed, but Kestrova has to restart to use it. It will pick up right here."
                              : "Switch is on but nothing changes? Restart Kestrova, or reset its entry and "
                                "add it again."),
            systemFont(12), Look::ink(Ink::primary), restartRow));
        row->addWidget(parts_.restartText);
        row->addSpacing(6);
        row->addStretch(1);
        if (!likely) {
            parts_.reset = new GlassButton("Reset entry", Prominent::No, restartRow);
            parts_.reset->setToolTip(
                Look::text("Removes Kestrova’s old entry for this permission so you can add it again"));
            QObject::connect(parts_.reset, &QPushButton::clicked, parts_.reset, [this] {
                if (onReset_) onReset_();
            });
            row->addWidget(parts_.reset);
        }
        parts_.restart =
            new GlassButton("Restart Kestrova", likely ? Prominent::Yes : Prominent::No, restartRow);
        QObject::connect(parts_.restart, &QPushButton::clicked, parts_.restart,
                         [] { restartToApplyPermissions(); });
        row->addWidget(parts_.restart);
        parts_.restartRow = restartRow;
        // The text takes the width the buttons leave and as many lines as that needs.
        int taken = 0, items = 0;
        // Adds up the width of everything in the row but the text; the stretch adds 0. This must
        // come after the last button is in, or the text would be given room that the button needs.
        for (int index = 0; index < row->count(); ++index) {
            auto* item = row->itemAt(index);
            if (item->widget() == parts_.restartText) continue;
            taken += item->spacerItem() ? item->spacerItem()->sizeHint().width() : item->sizeHint().width();
            ++items;
        }
        // Takes off the stack's margins of 16, the row's margins of 10, the other items and one
        // gap for each of them. In the likely form these are icon, spacer, stretch and button:
        // with an icon 20 wide and a button 130 wide that is 52 + 156 + 40 = 248 less than kWidth.
        int width = kWidth - 2 * 16 - 2 * 10 - taken - items * row->spacing();
        parts_.restartText->setFixedWidth(width);
        // The height depends on the width just fixed; as a minimum it keeps the last lines from
        // being cut off.
        parts_.restartText->setMinimumHeight(parts_.restartText->heightForWidth(width));
        stack->addWidget(restartRow);
    }
    // A child made under a visible parent starts hidden, and hidden widgets are left out of a
    // layout's size, so it is shown before the panel is measured.
    content_->show();
    layout()->activate();
    resize(fittingSize());
}

// Activates the layout first so that its sizes belong to the present content. Wrapped text makes
// the height depend on the width, so that is asked for at kWidth where the layout supports it. The
// minimum wins when larger: 180 asked for and 200 as the minimum give 200.
QSize PermissionGuideView::fittingSize() {
    layout()->activate();
    int height =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    return {kWidth, std::max(height, layout()->minimumSize().height())};
}

void PermissionGuideView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The look is read at every paint, so a repaint is enough for the panel to take on a changed
    // one.
    paintGlass(painter, QRectF(rect()), 18, currentLook());
}

} // namespace Kestrova::UI
