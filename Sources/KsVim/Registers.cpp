// Registers with the clipboard bridge, and the undo and redo history.
#include "KsVim/EngineCore.hpp"

namespace KsVim {

namespace {

const Character kUnnamed(U'"');
const Character kYank(U'0');

bool isClipboardName(const std::optional<Character>& name) { return name && (name->is(U'+') || name->is(U'*')); }

bool isLetterName(const Character& c) { return Unicode::isAlphabetic(c.first()); }

Character lowerName(const Character& c) { return Character(std::u32string_view(Unicode::toLower(c))); }

std::string clipText(const std::string& text, bool linewise) {
    if (linewise && (text.empty() || text.back() != '\n')) return text + "\n";
    return text;
}

} // namespace

void EngineCore::writeRegister(const std::optional<Character>& name, const std::string& value, Span span,
                               RegisterWrite kind) {
    const bool linewise = span == Span::linewise;
    bool yank = kind == RegisterWrite::yank;
    if (name && name->is(U'_')) return;
    if (value.empty() && !linewise && !yank) return;
    if (name && isLetterName(*name)) {
        Character n = lowerName(*name);
        auto existing = regs.find(n);
        bool upper = Unicode::isUpper(name->first());
        if (upper && existing != regs.end()) {
            bool flag = existing->second.linewise || linewise;
            std::string joined = existing->second.text + (flag ? "\n" : "") + value;
            existing->second = Register{std::move(joined), flag};
            // The unnamed register points at the register written: after an append it holds
            // the whole new content.
            regs[kUnnamed] = existing->second;
        } else {
            regs[n] = Register{value, linewise};
            regs[kUnnamed] = Register{value, linewise};
        }
    } else {
        regs[kUnnamed] = Register{value, linewise};
    }
    if (yank) regs[kYank] = Register{value, linewise};
    if (isClipboardName(name) || (!name && clipboard)) {
        std::string clip = clipText(value, linewise);
        if (clipboard && clipboard->set) clipboard->set(clip);
        lastClipboardWrite = clip;
    }
}

void EngineCore::setUnnamedRegister(const std::string& value, bool linewise) {
    if (value.empty() && !linewise) return;
    regs[kUnnamed] = Register{value, linewise};
    if (clipboard) {
        std::string clip = clipText(value, linewise);
        if (clipboard->set) clipboard->set(clip);
        lastClipboardWrite = clip;
    }
}

std::optional<Register> EngineCore::readRegister(const std::optional<Character>& name) const {
    if (isClipboardName(name) || (!name && clipboard)) {
        std::optional<std::string> s;
        if (clipboard && clipboard->get) s = clipboard->get();
        if (s && !s->empty()) {
            auto unnamed = regs.find(kUnnamed);
            // The clipboard still holds our own last write: the stored flags and exact text win
            // (a linewise yank comes back linewise). Compared as characters, canonically.
            if (lastClipboardWrite && unnamed != regs.end() && Text(*lastClipboardWrite).equivalent(Text(*s)))
                return unnamed->second;
            if (s->back() == '\n') {
                // A trailing CR LF is one character that is not a newline: characterwise.
                Text chars(*s);
                if (chars.endsWithNewline()) return Register{chars.str(0, chars.count() - 1), true};
            }
            return Register{*s, false};
        }
        if (isClipboardName(name)) return std::nullopt;
    }
    Character key = name ? (isLetterName(*name) ? lowerName(*name) : *name) : kUnnamed;
    auto it = regs.find(key);
    if (it == regs.end()) return std::nullopt;
    return it->second;
}

std::optional<Register> EngineCore::unnamedRegister() const {
    return readRegister(std::nullopt);
}

std::optional<std::string> EngineCore::registerText(const Character& name) const {
    for (const auto& [key, value] : regs)
        if (key.identical(name)) return value.text;
    return std::nullopt;
}

void EngineCore::snapshot() {
    // Once a new change starts, the change before it is kept for good: its stash goes.
    if (exDepth == 0) undoStack.releaseTopStash();
    undoStack.push(Snapshot{text, cursor}, std::move(redoStack));
    redoStack = SnapshotStack();
}

void EngineCore::dropSnapshot() {
    if (undoStack.empty()) return;
    std::optional<SnapshotStack> stash = undoStack.popDiscard();
    if (stash && redoStack.empty()) redoStack = std::move(*stash);
}

bool EngineCore::textUnchangedSinceSnapshot() const {
    if (undoStack.empty()) return false;
    const Text& before = undoStack.top().text;
    // The version settles nearly every case; a change that put back what it took (or an
    // equivalent spelling) is found by comparing only the chunks it replaced.
    return before.version() == text.version() || before.equivalent(text);
}

void EngineCore::undo() {
    if (undoStack.empty()) return;
    Snapshot s = undoStack.pop();
    redoStack.push(Snapshot{std::move(text), cursor});
    text = std::move(s.text);
    cursor = text.normalClamp(s.cursor);
    updateCurswant();
}

void EngineCore::redo() {
    if (redoStack.empty()) return;
    Snapshot s = redoStack.pop();
    undoStack.push(Snapshot{std::move(text), cursor});
    text = std::move(s.text);
    cursor = text.normalClamp(s.cursor);
    updateCurswant();
}

} // namespace KsVim
