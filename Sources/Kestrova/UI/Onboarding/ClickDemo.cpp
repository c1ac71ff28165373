/*
 * Builds the two halves of the step that teaches clicking by keyboard: a copy column whose task
 * list is ticked off, and a mock mail window with label chips over its elements. Both observe one
 * shared ClickDemoModel and redraw from it on each change, and each drops its observer when
 * destroyed. The chips need two inputs that arrive apart: frames, gathered by an event filter as
 * the layout moves elements, and labels with the typed text, read from the model. placeChips()
 * joins them and runs when either changes. Two timed values, the press flash and the chip layer's
 * fade, are read from the clock while painting or fading.
 */
#include "Kestrova/UI/Onboarding/ClickDemo.hpp"

#include "Kestrova/Keys/ShortcutFormat.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Onboarding/DemoParts.hpp"
#include "Kestrova/UI/Onboarding/OnboardingWidgets.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Kestrova::UI {

namespace {

using OnboardingInk::white;

// A line one point thick, white at 8 %.
class Hairline final : public QWidget {
  public:
    // Fixes the thickness only; the layout that holds the line decides its length.
    explicit Hairline(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), white(0.08)); }
};

// Compares character by character, so a multi-byte character matches whole or not at all. Nothing
// typed matches every label; with "A" typed, "AS" matches and "SA" does not.
bool startsWith(const std::string& label, const std::string& typed) {
    auto whole = Unicode::characters(label);
    auto start = Unicode::characters(typed);
    // The size test has to come first: std::equal reads as many characters from the label as were
    // typed and would run past the end of a shorter one.
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

} // namespace

// ClickCopy ------------------------------------------------------------------------------------------

ClickCopy::ClickCopy(std::shared_ptr<OnboardingModel>, std::shared_ptr<ClickDemoModel> demo, QWidget* parent)
    : QWidget(parent), demo_(std::move(demo)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new StepTitle("cursorarrow.click.2", "Click anything with the keyboard",
                      "Click mode puts a short label on every button, link and field. Type the label "
                      "and Kestrova clicks it, in any app.",
                      this));
    column->addSpacing(6);
    // Starts empty; the refresh() that ends the constructor fills it.
    tasks_ = new TaskList({}, this);
    column->addWidget(tasks_);
    auto* note = new QWidget(this);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 8, 0, 0);
    noteRow->setSpacing(6);
    auto* sparkles = copyLabel(Look::Symbols::glyph("sparkles").value_or(QString()).toStdString(),
                               Look::Symbols::font(14), 0.7, note);
    sparkles->setWordWrap(false);
    noteRow->addWidget(sparkles, 0, Qt::AlignTop);
    noteRow->addWidget(copyLabel("That\u2019s all there is to it. Esc cancels at any time.",
                                 Look::font(TextStyle::callout), 0.7, note),
                       1);
    note_ = note;
    column->addWidget(note_);
    // The callback captures this, so its token is kept for the destructor.
    token_ = demo_->observe([this] { refresh(); });
    refresh();
}

// The model is shared and can outlive the column, so the callback must go before the widget does.
ClickCopy::~ClickCopy() {
    demo_->removeObserver(token_);
}

void ClickCopy::refresh() {
    // A click also counts as having opened Click mode. With the mode closed again after one click,
    // active() is false and clicks() is 1, and both tasks still show as done.
    bool clicked = demo_->clicks() > 0;
    tasks_->setItems({
        {"Open Click mode", demo_->active() || clicked, ShortcutFormat::caps("cmd+shift+space", false)},
        {"Click \u201CShare\u201D by typing its label", clicked, {"its label"}},
    });
    note_->setVisible(demo_->clicks() >= 1);
}

// DemoElement ----------------------------------------------------------------------------------------

DemoElement::DemoElement(Kind kind, std::string name, std::string symbol, std::string title, QWidget* parent)
    : QWidget(parent), kind_(kind), name_(std::move(name)), symbol_(std::move(symbol)),
      title_(std::move(title)), flash_(kind == Kind::control ? kFlashSeconds : 0, Curve::easeOut, 0),
      ticker_([this] { update(); }, [this] { return !flash_.settled(Platform::Clock::now()); },
              [this] { return isVisible(); }) {
    // Only a control was given a flash duration above; a row's is 0, so its tint switches without
    // passing through shades in between.
    setAttribute(Qt::WA_TranslucentBackground);
    // The search field has a set width, a row leaves its width to the sidebar's layout (170 less
    // two margins of 12 is 146), and a control is fixed to the size of its symbol and title.
    if (kind_ == Kind::search)
        setFixedSize(static_cast<int>(ClickDemo::kSearchWidth), 30);
    else if (kind_ == Kind::row)
        setFixedHeight(30);
    else
        setFixedSize(sizeHint());
}

QSize DemoElement::sizeHint() const {
    // Fonts, paddings and symbol width repeat those in paintEvent(); changing them in one place
    // only would clip the title or leave a gap. A row whose title is 40 wide comes to 2 * 10 + 18
    // + 8 + 40 = 86.
    QFontMetricsF metrics(
        Look::font(Font{13, kind_ == Kind::control ? FontWeight::Medium : FontWeight::Regular}));
    double symbol = kind_ == Kind::row ? 18 : QFontMetricsF(Look::Symbols::font(13)).height();
    double padding = kind_ == Kind::row ? 10 : 12;
    double spacing = kind_ == Kind::row ? 8 : 6;
    double width = 2 * padding + symbol + spacing + metrics.horizontalAdvance(Look::text(title_));
    // Rounded up, since a fraction cut off here would be missing from the title's room.
    return {static_cast<int>(std::ceil(width)), 30};
}

void DemoElement::setFlashed(bool flashed) {
    // modelChanged() calls this for every element on every change of the model, so an unchanged
    // state must not retarget a flash that is still running.
    if (flashed == flashed_) return;
    flashed_ = flashed;
    // Retargeted before the kick, because the ticker's test asks whether flash_ is settled.
    flash_.retarget(flashed ? 1 : 0, Platform::Clock::now());
    ticker_.kick();
    update();
}

double DemoElement::scale() const {
    if (kind_ != Kind::control) return 1;
    // At a flash of 1 the face is at 0.95 of its size, at 0.5 it is at 0.975.
    return 1 - (1 - kPressedScale) * flash_.value(Platform::Clock::now());
}

double DemoElement::accentShare() const {
    if (kind_ == Kind::search) return 0;
    return flash_.value(Platform::Clock::now());
}

void DemoElement::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF face(rect());
    // Painter transforms reach the drawn points in reverse order: the centre moves to the origin,
    // the face is scaled there, then it moves back. The widget's own size stays as it is, so a
    // press does not disturb the layout or the reported frames.
    double scale = this->scale();
    painter.translate(face.center());
    painter.scale(scale, scale);
    painter.translate(-face.center());

    double share = accentShare();
    QColor accent = Look::ink(Ink::accent);
    // Blends each channel in a straight line, alpha included: a share of 0 gives the resting
    // colour and 1 the accent. From an alpha of 0.09 to an opaque accent, a share of 0.5 gives
    // 0.545.
    auto mix = [&](QColor rest) {
        return QColor::fromRgbF(
            static_cast<float>(rest.redF() + (accent.redF() - rest.redF()) * share),
            static_cast<float>(rest.greenF() + (accent.greenF() - rest.greenF()) * share),
            static_cast<float>(rest.blueF() + (accent.blueF() - rest.blueF()) * share),
            static_cast<float>(rest.alphaF() + (accent.alphaF() - rest.alphaF()) * share));
    };
    double radius = kind_ == Kind::row ? 7 : 8;
    // A row at rest has the accent's own colour at alpha 0, so only its alpha differs between rest
    // and flash. The search field is not mixed at all.
    QColor ground = kind_ == Kind::control ? mix(white(0.09))
                    : kind_ == Kind::row
                        ? mix(QColor::fromRgbF(accent.redF(), accent.greenF(), accent.blueF(), 0))
                        : white(0.07);
    painter.fillPath(Look::continuousRect(face, radius), ground);

    double ink = kind_ == Kind::control ? 0.9 : kind_ == Kind::row ? 0.85 : 0.45;
    painter.setPen(white(ink));
    QFont text = Look::font(Font{13, kind_ == Kind::control ? FontWeight::Medium : FontWeight::Regular});
    double padding = kind_ == Kind::row ? 10 : 12;
    double x = padding;
    auto glyph = Look::Symbols::glyph(symbol_).value_or(QString());
    QFont symbolFont = Look::Symbols::font(13);
    double symbolWidth = kind_ == Kind::row ? 18 : QFontMetricsF(symbolFont).height();
    painter.setFont(symbolFont);
    painter.drawText(QRectF(x, 0, symbolWidth, face.height()), Qt::AlignCenter, glyph);
    x += symbolWidth + (kind_ == Kind::row ? 8 : 6);
    painter.setFont(text);
    // The title gets all the width left of the right edge, its right padding included.
    painter.drawText(QRectF(x, 0, face.width() - x, face.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     Look::text(title_));
}

// ClickDemo ------------------------------------------------------------------------------------------

ClickDemo::ClickDemo(std::shared_ptr<ClickDemoModel> demo, QWidget* parent)
    : QWidget(parent), demo_(std::move(demo)),
      layerOpacity_(kLayerFade, Curve::easeOut, demo_->active() ? 1 : 0),
      ticker_([this] { fade(); }, [this] { return !layerOpacity_.settled(Platform::Clock::now()); },
              [this] { return isVisible(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Made without a parent and handed to DemoWindow below. The elements, the layer and the log
    // must all exist before modelChanged() runs at the end, as it uses each of them.
    content_ = new QWidget;
    auto* stack = new QGridLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(buildMail(), 0, 0);
    // Shares the mail's grid cell, so its origin is the content's and a reported frame can be used
    // in it unchanged. It becomes a child of the content after the mail and therefore lies above
    // it.
    layer_ = new QWidget(content_);
    // The layer covers the whole mail; without this it would take the mouse events meant for the
    // elements.
    layer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(layer_, 0, 0);
    window_ = new DemoWindow("Mail", content_, this);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(window_, 0, Qt::AlignCenter);
    token_ = demo_->observe([this] { modelChanged(); });
    // Brings the flash, the log and the chips to the model's present state without waiting for a
    // change.
    modelChanged();
}

ClickDemo::~ClickDemo() {
    demo_->removeObserver(token_);
}

// Returns the mail without a parent; the caller's layout adopts it. The walk that installs the
// event filter therefore ends at the mail itself: for "reply" it passes the pane, the body and the
// mail. Widgets met on several walks are still filtered once, since Qt keeps a single entry for
// each filter object.
QWidget* ClickDemo::buildMail() {
    auto* mail = new QWidget;
    auto* column = new QVBoxLayout(mail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Makes an element and files it under its name. The names must be unique and must agree with
    // ClickDemoModel::ids(), because placeChips() looks frames up by id. The map holds plain
    // pointers; the Qt parents own the elements.
    auto add = [&](DemoElement::Kind kind, const char* name, const char* symbol, const char* title,
                   QWidget* parent) {
        auto* element = new DemoElement(kind, name, symbol, title, parent);
        elements_[name] = element;
        return element;
    };
    using Kind = DemoElement::Kind;

    auto* toolbar = new QWidget(mail);
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(14, 14, 14, 14);
    tools->setSpacing(10);
    tools->addWidget(add(Kind::control, "new", "square.and.pencil", "New", toolbar));
    tools->addWidget(add(Kind::control, "share", "square.and.arrow.up", "Share", toolbar));
    tools->addWidget(add(Kind::control, "trash", "trash", "Delete", toolbar));
    tools->addStretch(1);
    tools->addWidget(add(Kind::search, "search", "magnifyingglass", "Search", toolbar));
    column->addWidget(toolbar);
    column->addWidget(new Hairline(Qt::Horizontal, mail));

    auto* body = new QWidget(mail);
    auto* split = new QHBoxLayout(body);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    auto* sidebar = new QWidget(body);
    sidebar->setFixedWidth(170);
    auto* rows = new QVBoxLayout(sidebar);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(4);
    rows->addWidget(add(Kind::row, "inbox", "tray", "Inbox", sidebar));
    rows->addWidget(add(Kind::row, "today", "sun.max", "Today", sidebar));
    rows->addWidget(add(Kind::row, "archive", "archivebox", "Archive", sidebar));
    rows->addStretch(1);
    split->addWidget(sidebar);
    split->addWidget(new Hairline(Qt::Vertical, body));

    auto* pane = new QWidget(body);
    auto* message = new QVBoxLayout(pane);
    message->setContentsMargins(20, 20, 20, 20);
    message->setSpacing(14);
    auto* subject = copyLabel("Lunch on Friday?", Look::font(Font{18, FontWeight::Semibold}), 1, pane);
    message->addWidget(subject);
    message->addWidget(
        copyLabel("Hi! A few of us are going to the new place near the office. Join us if you can make "
                  "it around noon.",
                  Look::font(Font{14}), 0.65, pane));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(add(Kind::control, "reply", "arrowshape.turn.up.left", "Reply", pane));
    actions->addWidget(add(Kind::control, "forward", "arrowshape.turn.up.right", "Forward", pane));
    actions->addStretch(1);
    message->addLayout(actions);
    message->addStretch(1);
    // A single line, whose text modelChanged() replaces.
    log_ = copyLabel(demo_->log(), Look::font(Font{12}), 0.4, pane);
    log_->setWordWrap(false);
    message->addWidget(log_);
    split->addWidget(pane, 1);
    column->addWidget(body, 1);

    // Each element and every widget between it and the content tells of its moves.
    for (auto& [name, element] : elements_)
        for (QWidget* watched = element; watched && watched != mail->parentWidget();
             watched = watched->parentWidget())
            watched->installEventFilter(this);
    return mail;
}

// Ancestors are watched as well because an element gets no event of its own when a widget around
// it moves, though its place in the content changes. The answer is false, so the event still
// reaches its widget.
bool ClickDemo::eventFilter(QObject*, QEvent* event) {
    auto type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::LayoutRequest) reportAll();
    return false;
}

// Gives null for an unknown name.
DemoElement* ClickDemo::element(const std::string& name) const {
    auto found = elements_.find(name);
    return found == elements_.end() ? nullptr : found->second;
}

void ClickDemo::report(DemoElement& element) {
    // isVisibleTo() asks whether the element would show if the content did, so places can be
    // gathered before the window is on screen. A skipped element keeps the frame it reported last.
    if (!element.isVisibleTo(content_) || element.size().isEmpty()) return;
    QRectF frame(QPointF(element.mapTo(content_, QPoint(0, 0))), QSizeF(element.size()));
    frames_[element.name()] = frame; // a later report wins
}

void ClickDemo::reportAll() {
    // Layout work sends bursts of events that often change nothing; comparing with the earlier
    // frames keeps them from placing the chips anew. The chip layer is not among the watched
    // widgets, so placing chips does not lead back here.
    auto before = frames_;
    for (auto& [name, element] : elements_)
        report(*element);
    if (frames_ != before) placeChips();
}

// Walks ids() because chips_ is a map and would give the names in alphabetical order.
std::vector<std::pair<std::string, PulsingBadge*>> ClickDemo::chips() const {
    std::vector<std::pair<std::string, PulsingBadge*>> shown;
    for (auto& id : ClickDemoModel::ids()) {
        auto found = chips_.find(id);
        if (found != chips_.end()) shown.emplace_back(id, found->second.badge);
    }
    return shown;
}

double ClickDemo::layerOpacity() const {
    return layerOpacity_.value(Platform::Clock::now());
}

void ClickDemo::modelChanged() {
    // Elements the model does not name are told false, which releases the one pressed before.
    for (auto& [name, element] : elements_)
        element->setFlashed(demo_->flash() == name);
    log_->setText(Look::text(demo_->log()));
    double target = demo_->active() ? 1 : 0;
    // Compared by target, not by present value: a key typed halfway through the opening fade must
    // not start the fade again.
    if (layerOpacity_.target() != target) {
        layerOpacity_.retarget(target, Platform::Clock::now());
        ticker_.kick();
    }
    // Comes after the retarget, because it ends in fade(), which reads the opacity and may delete
    // the chips.
    placeChips();
}

// Rebuilds the set of chips as a new map. Badges that still fit are moved over from chips_,
// missing ones are made, and whatever is left in chips_ at the end is deleted.
void ClickDemo::placeChips() {
    // Closing fades the chips out as they stand; opening shows the ones that match.
    if (!demo_->active()) {
        fade();
        return;
    }
    auto labels = demo_->labels();
    auto typed = demo_->typed();
    int typedCount = static_cast<int>(Unicode::characters(typed).size());
    std::map<std::string, Chip> next;
    for (auto& id : ClickDemoModel::ids()) {
        auto frame = frames_.find(id);
        auto label = labels.find(id);
        // A chip needs a reported frame and a label that still matches. With "A" typed, the label
        // "DF" is passed over and its badge falls to the sweep below.
        if (frame == frames_.end() || label == labels.end() || !startsWith(label->second, typed)) continue;
        auto kept = chips_.find(id);
        Chip chip{label->second, typedCount, nullptr};
        // A kept badge goes on pulsing without a jump. The typed count is fixed when a LabelChip
        // is made, so each key typed replaces the badges that still match.
        if (kept != chips_.end() && kept->second.label == chip.label && kept->second.typed == chip.typed) {
            chip.badge = kept->second.badge;
            // Taken out of the old map, or the sweep below would delete the badge just carried
            // over.
            chips_.erase(kept);
        } else {
            auto content = std::make_unique<LabelChip>(Unicode::uppercased(chip.label), demoLabelStyle(),
                                                       demoLabelFontSize(), typedCount);
            // Only "share", the element the task list asks for, pulses.
            chip.badge =
                new PulsingBadge(id == "share", PulsingBadge::Anchor::centre, std::move(content), layer_);
        }
        // The badge's centre goes 4 right and 8 down from the element's corner: a frame at (12,
        // 71) puts it at (16, 79).
        chip.badge->placeAnchor(frame->second.topLeft() + QPointF(4, 8));
        // Done for kept badges too, since a new badge would otherwise lie above every older one
        // whatever its place in ids().
        chip.badge->raise(); // later ones above
        chip.badge->show();
        next[id] = chip;
    }
    for (auto& [id, gone] : chips_)
        delete gone.badge;
    chips_ = std::move(next);
    // A new badge starts fully opaque; this gives it the layer's present opacity.
    fade();
}

// Serves as the ticker's frame and as the last step of placeChips().
void ClickDemo::fade() {
    double opacity = layerOpacity();
    for (auto& [id, chip] : chips_)
        chip.badge->setOpacity(opacity);
    // Both tests are needed: at the start of the opening fade the opacity is still 0, and without
    // the second test the chips just placed would be deleted.
    if (opacity <= 0 && !demo_->active()) {
        for (auto& [id, chip] : chips_)
            delete chip.badge;
        chips_.clear();
    }
}

QWidget* makeClickCopy(const std::shared_ptr<OnboardingModel>& model, QWidget* parent) {
    return new ClickCopy(model, model->click, parent);
}

QWidget* makeClickDemo(const std::shared_ptr<OnboardingModel>& model, QWidget* parent) {
    return new ClickDemo(model->click, parent);
}

} // namespace Kestrova::UI
