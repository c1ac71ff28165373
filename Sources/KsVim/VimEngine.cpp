// The engine's public face: its fields live here, everything else in its core.
#include "KsVim/EngineCore.hpp"

namespace KsVim {

// The core works on its owner's public fields, so a host's write to a setting needs no call to
// pass it on. It also ties a core to one engine object for life.
EngineCore::EngineCore(VimEngine& owner)
    : text(owner.text), cursor(owner.cursor), mode(owner.mode), anchor(owner.anchor),
      shiftWidth(owner.shiftWidth), useTabs(owner.useTabs), simulateInsert(owner.simulateInsert),
      clipboard(owner.clipboard), hostCommand(owner.hostCommand), viewport(owner.viewport),
      lastCommandFailed(owner.lastCommandFailed), feedAborted(owner.feedAborted),
      abortFeedOnFailure(owner.abortFeedOnFailure) {}

// core_ is declared after the public fields, so they already hold their defaults when the core is
// built on them.
VimEngine::VimEngine(std::string_view initialText, Index initialCursor)
    : core_(std::make_unique<EngineCore>(*this)) {
    core_->start(initialText, initialCursor);
}

// Defined here because the header only forward-declares EngineCore, and deleting it through
// unique_ptr needs the full type.
VimEngine::~VimEngine() = default;

// Builds a new core instead of taking over the other's pointer, which would leave this engine with
// a core bound to the other's fields. The source keeps its own core object.
VimEngine::VimEngine(VimEngine&& other)
    : text(std::move(other.text)), cursor(other.cursor), mode(other.mode), anchor(other.anchor),
      shiftWidth(other.shiftWidth), useTabs(other.useTabs), simulateInsert(other.simulateInsert),
      clipboard(std::move(other.clipboard)), hostCommand(std::move(other.hostCommand)),
      viewport(other.viewport), lastCommandFailed(other.lastCommandFailed), feedAborted(other.feedAborted),
      abortFeedOnFailure(other.abortFeedOnFailure), core_(std::make_unique<EngineCore>(*this)) {
    core_->assign(std::move(*other.core_));
}

VimEngine& VimEngine::operator=(VimEngine&& other) {
    // Self-assignment would otherwise move the text, the callbacks and the core's state onto
    // themselves.
    if (this == &other) return *this;
    text = std::move(other.text);
    cursor = other.cursor;
    mode = other.mode;
    anchor = other.anchor;
    shiftWidth = other.shiftWidth;
    useTabs = other.useTabs;
    simulateInsert = other.simulateInsert;
    clipboard = std::move(other.clipboard);
    hostCommand = std::move(other.hostCommand);
    viewport = other.viewport;
    lastCommandFailed = other.lastCommandFailed;
    feedAborted = other.feedAborted;
    abortFeedOnFailure = other.abortFeedOnFailure;
    // Moves the state inside the core, not the pointer, so each engine keeps the core that is
    // bound to its own fields.
    core_->assign(std::move(*other.core_));
    return *this;
}

// From here on the methods only forward, arguments unchanged, and the cursor is not clamped at
// this level. They need no null check: both constructors set core_, and moving from an engine
// leaves its pointer in place.
void VimEngine::load(std::string_view newText, Index newCursor) {
    core_->load(newText, newCursor);
}
void VimEngine::syncFromHost(std::string_view newText, Index newCursor) {
    core_->syncFromHost(newText, newCursor);
}
void VimEngine::resetBuffer(std::string_view newText, Index newCursor, bool insert) {
    core_->resetBuffer(newText, newCursor, insert);
}
void VimEngine::resetSession() {
    core_->resetSession();
}

KeyResult VimEngine::handle(const Key& key) {
    return core_->handle(key);
}
void VimEngine::feed(std::string_view keys) {
    core_->feed(keys);
}
void VimEngine::enterNormal() {
    core_->enterNormal();
}
void VimEngine::enterInsertMode() {
    core_->enterInsertMode();
}

void VimEngine::setUnnamedRegister(const std::string& value, bool linewise) {
    core_->setUnnamedRegister(value, linewise);
}
std::optional<Register> VimEngine::unnamedRegister() const {
    return core_->unnamedRegister();
}
std::optional<std::string> VimEngine::registerText(const Character& name) const {
    return core_->registerText(name);
}

// A const unique_ptr does not make its target const, so the core can still record the text it
// hands out. Const calls therefore belong on the engine's one thread too.
std::string VimEngine::textString() const {
    return core_->textString();
}
Index VimEngine::insertedCharacterCount() const {
    return core_->insertedCharacterCount();
}
// Passes on the core's reference without a copy; a caller that needs the keys as they are now
// should copy them before sending more input.
const std::vector<Key>& VimEngine::pendingKeys() const {
    return core_->pendingKeys();
}
bool VimEngine::hasPendingInput() const {
    return core_->hasPendingInput();
}
std::optional<Index> VimEngine::pendingCountOnly() const {
    return core_->pendingCountOnly();
}
bool VimEngine::isReplaceMode() const {
    return core_->isReplaceMode();
}
Index VimEngine::desiredColumn() const {
    return core_->desiredColumn();
}
void VimEngine::setDesiredColumn(Index column) {
    core_->setDesiredColumn(column);
}
// Both ends are character indices and the end is included, so start 2 and end 4 cover three
// characters, and equal ends cover one.
std::optional<VimEngine::Selection> VimEngine::selection() const {
    return core_->selection();
}
std::string VimEngine::pendingDescription() const {
    return core_->pendingDescription();
}

} // namespace KsVim
