#pragma once

#include "KsVim/Types.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KsVim {

struct EngineTestPeer;
class EngineCore;

// One editing state over a character array and a cursor. Pure logic: no files, settings,
// threads or system events. One thread at a time per instance.
class VimEngine final {
public:
    struct Clipboard {
        std::function<std::optional<std::string>()> get;
        std::function<void(const std::string&)> set;
    };
    using HostCommand = std::function<void(const std::string& name, Index count)>;

    struct Viewport {
        Index top = 0;
        Index bottom = 0;
        bool operator==(const Viewport&) const = default;
    };

    struct Selection {
        Index start = 0;
        Index end = 0; // inclusive
        bool operator==(const Selection&) const = default;
    };

    VimEngine(std::string_view text = {}, Index cursor = 0);
    ~VimEngine();
    VimEngine(const VimEngine&) = delete;
    VimEngine& operator=(const VimEngine&) = delete;
    VimEngine(VimEngine&& other);
    VimEngine& operator=(VimEngine&& other);

    // ---- State hosts read (and, for the settings below, write) ----
    Text text;
    Index cursor = 0;
    Mode mode = Mode::normal;
    Index anchor = 0;
    // A negative width from a host counts as 0.
    Index shiftWidth = 4;
    bool useTabs = false;
    bool simulateInsert = false;
    std::optional<Clipboard> clipboard;
    HostCommand hostCommand;
    std::optional<Viewport> viewport;
    bool lastCommandFailed = false;
    bool feedAborted = false;
    bool abortFeedOnFailure = true;

    // ---- Loading and resets ----
    void load(std::string_view newText, Index newCursor);
    void syncFromHost(std::string_view newText, Index newCursor);
    void resetBuffer(std::string_view newText, Index newCursor, bool insert);
    void resetSession();

    // ---- Keys ----
    KeyResult handle(const Key& key);
    void feed(std::string_view keys);
    void enterNormal();
    void enterInsertMode();

    // ---- Registers ----
    void setUnnamedRegister(const std::string& text, bool linewise);
    std::optional<Register> unnamedRegister() const;
    // The text stored under exactly this name; no case folding, no clipboard.
    std::optional<std::string> registerText(const Character& name) const;

    // ---- Views ----
    // The text in UTF-8. The engine keeps what it handed out: a host that syncs it back (or a
    // text it changed a little) is compared byte against byte, not character by character.
    std::string textString() const;
    Index characterCount() const { return text.count(); }
    Index insertedCharacterCount() const;
    const std::vector<Key>& pendingKeys() const;
    bool hasPendingInput() const;
    std::optional<Index> pendingCountOnly() const;
    bool isReplaceMode() const;
    Index desiredColumn() const;
    void setDesiredColumn(Index column);
    std::optional<Selection> selection() const;
    std::string pendingDescription() const;

    // Maps a key name of the angle-bracket notation ("Esc", "C-r") to its key.
    static std::optional<Key> token(std::string_view name);
    // The keys a string in angle-bracket notation stands for, as feed delivers them.
    static std::vector<Key> keysFromNotation(std::string_view notation);
    // Escapes a literal word for a search pattern.
    static std::string vimLiteral(std::string_view word);

private:
    friend struct EngineTestPeer;
    // The engine's own state and code (EngineCore.hpp, private to the engine).
    std::unique_ptr<EngineCore> core_;
};

} // namespace KsVim
