/*
 * Gives a simulated application Vim keys by passing each key-down to a Vim engine and writing the
 * engine's text, cursor or selection back into the focused text element. For each key, the engine
 * first takes over the element's state if it differs from what was last written, then handles the
 * key, and then the result is shown and remembered for the next comparison. The engine counts
 * characters while the element counts UTF-16 units, so positions are converted in both directions.
 * Keys with Command, and keys for text that cannot be edited, are left to the caller.
 */
#include "Platform/Sim/VimEmulation.hpp"

#include "Platform/KeyCodes.hpp"
#include "Platform/Sim/DesktopModel.hpp"
#include "Platform/Sim/KeyboardLayouts.hpp"

#include "KsVim/VimEngine.hpp"

#include <algorithm>

namespace Platform::Sim {

namespace {

using KsVim::Key;
using KsVim::Special;

// Where each character of the engine's text starts in UTF-16 units, one entry more than characters.
std::vector<long long> utf16Starts(const KsVim::Text& text) {
    // For "a", an emoji and "b" the result is 0, 1, 3, 4: the emoji takes two units, and the last
    // entry is the total length. That extra entry lets the end of the text be converted too.
    std::vector<long long> starts{0};
    for (KsVim::Index i = 0; i < text.count(); ++i)
        starts.push_back(starts.back() + static_cast<long long>(toUtf16(text.str(i, i + 1)).size()));
    return starts;
}

std::optional<Key> special(const Event& event) {
    auto flags = event.flags();
    bool shift = flags & EventFlags::shift, control = flags & EventFlags::control;
    switch (event.keyCode()) {
    case KeyCode::escape:
        return Key::esc();
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        return Key::enter();
    case KeyCode::deleteKey:
        return Key::backspace();
    case KeyCode::tab:
        return Key::tab();
    case KeyCode::forwardDelete:
        return Key::specialKey(Special::forwardDelete);
    case KeyCode::left:
        // Control is tested before Shift, so with both held the Control variant is sent.
        return Key::specialKey(control ? Special::ctrlLeft : shift ? Special::shiftLeft : Special::left);
    case KeyCode::right:
        return Key::specialKey(control ? Special::ctrlRight : shift ? Special::shiftRight : Special::right);
    case KeyCode::up:
        return Key::specialKey(shift ? Special::shiftUp : Special::up);
    case KeyCode::down:
        return Key::specialKey(shift ? Special::shiftDown : Special::down);
    case KeyCode::home:
        return Key::specialKey(Special::home);
    case KeyCode::end:
        return Key::specialKey(Special::end);
    case KeyCode::pageUp:
        return Key::specialKey(Special::pageUp);
    case KeyCode::pageDown:
        return Key::specialKey(Special::pageDown);
    default:
        return std::nullopt;
    }
}

std::optional<Key> keyOf(Desktop::Model& model, const Event& event) {
    if (auto key = special(event)) return key;
    auto* source = model.currentLayoutSource();
    if (!source || !source->layout) return std::nullopt;
    bool control = event.flags() & EventFlags::control;
    std::uint32_t dead = 0;
    std::u16string out;
    // Control is left out of the translation, so the layout gives the plain letter and not a
    // control character, which the check below would drop. It is put back through Key::ctrl.
    source->layout->translate(event.keyCode(), KeyAction::Down, control ? 0 : modifierState(event.flags()),
                              40, true, dead, 4, out);
    if (out.empty()) return std::nullopt;
    char32_t c = out[0];
    // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
    // = 0x1F600.
    if (out.size() > 1 && c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (out[1] - 0xDC00);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    return control ? Key::ctrl(KsVim::Character(c)) : Key::character(KsVim::Character(c));
}

class VimEmulation final : public Behaviour {
  public:
    bool key(const std::shared_ptr<Desktop::Model>& shared, App& app, const Event& event) override {
        if (event.type() != EventType::KeyDown || (event.flags() & EventFlags::command)) return false;
        auto& model = *shared;
        auto* node = model.node(app.focused);
        if (!node || !node->spec.text || !node->spec.text->editable) return false;
        auto key = keyOf(model, event);
        // A key without a meaning for the engine is still reported as used, so the text view does
        // not type it.
        if (!key) return true;
        auto& text = *node->spec.text;
        takeOver(*node);
        auto before = snapshotOf(text);
        engine_.handle(*key);
        auto value = toUtf16(engine_.textString());
        if (value != text.value) {
            model.rememberForUndo(*node, before, UndoGrouping::NewStep);
            text.value = value;
        }
        show(text);
        model.textChanged(*node);
        // Recorded after show, so it holds exactly the text and selection the element now has;
        // takeOver compares against these.
        wrote_ = Written{node->id, text.value, text.anchor, text.head};
        return true;
    }
    // Nothing to do on outside changes: takeOver notices them at the next key.
    void textEdited(Desktop::Model&, App&, Node&, const TextSnapshot&, UndoGrouping) override {}
    void selectionWritten(Desktop::Model&, App&, Node&) override {}

  private:
    struct Written {
        std::uint64_t node = 0;
        std::u16string value;
        long long anchor = 0, head = 0;
    };

    // What changed behind the engine's back becomes its text and cursor.
    void takeOver(const Node& node) {
        auto& text = *node.spec.text;
        if (wrote_ && wrote_->node == node.id && wrote_->value == text.value &&
            wrote_->anchor == text.anchor && wrote_->head == text.head)
            return;
        auto selection = text.selection();
        engine_ = KsVim::VimEngine();
        engine_.simulateInsert = true;
        // Only a plain caret starts in Insert mode; a selection leaves the fresh engine in the
        // mode it begins with.
        if (selection.length == 0) engine_.enterInsertMode();
        // Loaded twice: the first load splits the text into characters, which is needed to turn
        // the UTF-16 location into an index, and the second sets the cursor there. With starts 0,
        // 1, 3, 4, location 3 becomes index 2.
        engine_.load(toUtf8(text.value), 0);
        auto starts = utf16Starts(engine_.text);
        auto index = std::lower_bound(starts.begin(), starts.end(), selection.location) - starts.begin();
        engine_.load(toUtf8(text.value), std::min<KsVim::Index>(index, engine_.text.count()));
    }

    void show(TextState& text) {
        auto starts = utf16Starts(engine_.text);
        auto offset = [&](KsVim::Index i) {
            return starts[static_cast<std::size_t>(std::clamp<KsVim::Index>(i, 0, engine_.text.count()))];
        };
        auto count = engine_.text.count();
        if (auto selection = engine_.selection()) {
            auto from = offset(selection->start);
            // The engine's selection includes its end character, hence the + 1.
            text.select(from, offset(selection->end + 1) - from);
        } else if (engine_.mode == KsVim::Mode::insert || engine_.cursor >= count) {
            // Past the last character there is nothing to cover, so the caret is plain in any
            // mode.
            text.select(offset(engine_.cursor), 0);
        } else {
            text.select(offset(engine_.cursor), offset(engine_.cursor + 1) - offset(engine_.cursor));
        }
    }

    // One engine serves every text element of the application, which is why Written also holds the
    // node's id.
    KsVim::VimEngine engine_;
    std::optional<Written> wrote_;
};

} // namespace

std::shared_ptr<Behaviour> makeVimEmulation() {
    return std::make_shared<VimEmulation>();
}

} // namespace Platform::Sim
