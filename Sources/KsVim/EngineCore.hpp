#pragma once

// The engine's own state and code behind VimEngine. Private to the engine, its tests and its
// benchmarks: hosts see VimEngine.hpp only, so a change here rebuilds the engine alone.
#include "KsVim/UndoHistory.hpp"
#include "KsVim/VimEngine.hpp"
#include "KsVim/VimRegex.hpp"

#include <unordered_map>

namespace KsVim {

// The one run of whole lines [from, to) of the text of `version` that a search has read, with
// the match starts in it.
struct LinesRead {
    std::optional<std::uint64_t> version;
    Index from = 0;
    Index to = 0;
    std::vector<Index> starts;
};

// The engine's own state: everything a moved engine takes with it besides its public fields.
struct EngineState {
    // What . repeats after a Visual change: the command, and the shape of the selection it
    // changed, taken again from the cursor.
    struct VisualChange {
        VisualAction action = VisualAction::none;
        std::optional<Character> arg;
        Cmd cmd;
        Span span = Span::charwise;
        Index lines = 1;
        Index cols = 1;
        bool operator==(const VisualChange&) const = default;
    };
    // The command that entered Insert mode. Replace mode overwrites, an opened line repeats
    // with a line break of its own; the rest insert alike.
    enum class InsertKind {
        insert,
        append,
        insertAtLineStart,
        appendAtLineEnd,
        openBelow,
        openAbove,
        substitute,
        change,
        replace
    };
    enum class Direction { forward, backward };
    // f and F stop on the character found, t and T next to it.
    enum class FindStop { onCharacter, besideCharacter };
    // ; and , repeat a t or T from one step further when the cursor already stands beside a match.
    enum class FindRepeat { fresh, repeating };
    struct CharFind {
        Character ch;
        Direction direction = Direction::forward;
        FindStop stop = FindStop::onCharacter;
    };
    enum class PasteSide { after, before };
    struct LastSearch {
        std::string pattern;
        bool forward = true;
    };
    struct LastVisual {
        Mode mode = Mode::visual;
        Index anchor = 0;
        Index cursor = 0;
    };

    // ---- Internal state ----
    std::unordered_map<Character, Register> regs;
    std::vector<Key> pending;
    Index curswant = 0;
    std::optional<CharFind> lastFind;
    std::optional<LastSearch> lastSearch;
    Text searchBuffer;
    bool searchForward = true;
    Mode searchReturnMode = Mode::normal;
    SnapshotStack undoStack;
    SnapshotStack redoStack;
    std::optional<Cmd> lastCmd;
    std::vector<Key> lastInsertKeys;
    std::optional<Cmd> currentCmd;
    std::vector<Key> insertLog;
    Index insertCount = 1;
    InsertKind insertKind = InsertKind::insert;
    std::optional<VisualChange> lastVisualChange;
    std::vector<std::optional<Character>> replacedStack;
    bool replaying = false;
    std::optional<std::string> lastClipboardWrite;
    std::optional<Index> lastInsertPos;
    std::optional<LastVisual> lastVisual;
    std::optional<Cmd> searchPendingCmd;
    // The line count a J or gJ that ran out of lines joined, for the record of the command.
    std::optional<Index> joinTookEffect;
    // Set by a command that did nothing without failing (~ on an empty line): not recorded for .
    bool silentNoOp = false;
    int exDepth = 0;

    // The text the host last synced and the characters it became, while nothing else loaded one.
    struct HostText {
        std::string utf8;
        Text chars;
        bool exact = false; // `chars` encodes to exactly `utf8` (it was well-formed)
    };
    // Also the text last handed out by textString(), which is why it changes in a const call.
    mutable std::optional<HostText> hostText;

    // The match starts of the last few patterns searched for, each with the text it was found in,
    // so that n after n on a large field does not translate and match the whole text again, and a
    // search after an edit matches again only what the edit can change.
    struct SearchCache {
        std::string pattern;
        std::optional<std::uint64_t> version; // absent until the starts are found
        std::vector<Index> starts;
        Text startsOf;
        // Until the starts are found: the lines read so far, so n after n reads only new ones.
        LinesRead read;
    };
    static constexpr std::size_t kSearchCaches = 4;
    std::vector<SearchCache> searchCaches; // the most recent first
    // The buffer in UTF-16 as of `unitsOf`, brought up to date by what changed since.
    Utf16Text searchUnits;
    Text unitsOf;
    bool unitsReady = false;
    // The pattern compiled last: every line of a :global, and every search for the same
    // pattern, uses it without compiling again. Absent when the pattern does not compile.
    struct PatternCache {
        bool valid = false;
        std::string pattern;
        bool ignoreCase = false;
        std::optional<CompiledPattern> compiled;
    };
    PatternCache patternCache;

    // The undo step of the command line being run. It is taken just before the line's first
    // change, so :undo and :redo meet the history exactly as it stood before the line.
    struct ExBracket {
        Index cursor = 0; // the cursor when the line started
        bool taken = false;
        std::size_t depth = 0; // undoStack size right after it was taken
    };
    ExBracket exBracket;

    // Line marks of a running :global (one set per nesting level). They follow the lines as
    // the commands delete, split, move and copy them.
    struct GlobalMarks {
        std::vector<char> marked;
        std::size_t lowest = 0; // no mark below this line
        bool substituted = false; // a :s run for a mark replaced something
        void erase(Index line, Index count);
        void insert(Index line, const std::vector<char>& flags);
    };
    std::vector<GlobalMarks> globalMarks;
};

// What VimEngine does. It works on the engine's public fields through references bound to the
// VimEngine that owns it, so the code reads those fields by their own names.
class EngineCore final : public EngineState {
  public:
    using Clipboard = VimEngine::Clipboard;
    using HostCommand = VimEngine::HostCommand;
    using Viewport = VimEngine::Viewport;
    using Selection = VimEngine::Selection;

    explicit EngineCore(VimEngine& owner);
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;
    // Takes `other`'s own state, keeping this core's owner.
    void assign(EngineCore&& other) {
        static_cast<EngineState&>(*this) = std::move(static_cast<EngineState&>(other));
    }
    // The new engine's first text and cursor.
    void start(std::string_view text, Index cursor);

    // ---- The owner's fields ----
    Text& text;
    Index& cursor;
    Mode& mode;
    Index& anchor;
    Index& shiftWidth;
    bool& useTabs;
    bool& simulateInsert;
    std::optional<Clipboard>& clipboard;
    HostCommand& hostCommand;
    std::optional<Viewport>& viewport;
    bool& lastCommandFailed;
    bool& feedAborted;
    bool& abortFeedOnFailure;

    static std::optional<Key> token(std::string_view name) { return VimEngine::token(name); }
    static std::vector<Key> keysFromNotation(std::string_view notation) {
        return VimEngine::keysFromNotation(notation);
    }
    static std::string vimLiteral(std::string_view word) { return VimEngine::vimLiteral(word); }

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
    Index insertedCharacterCount() const { return static_cast<Index>(insertLog.size()); }
    const std::vector<Key>& pendingKeys() const { return pending; }
    bool hasPendingInput() const { return !pending.empty() || mode == Mode::search || mode == Mode::command; }
    std::optional<Index> pendingCountOnly() const;
    bool isReplaceMode() const { return mode == Mode::insert && insertKind == InsertKind::replace; }
    Index desiredColumn() const { return curswant; }
    void setDesiredColumn(Index column) { curswant = column; }
    std::optional<Selection> selection() const;
    std::string pendingDescription() const;

    Index effectiveShiftWidth() const { return shiftWidth < 0 ? 0 : shiftWidth; }
    void loadText(std::string_view newText);
    void updateCurswant();
    void fail() { lastCommandFailed = true; }

    // ---- Dispatch, Insert and Replace modes ----
    KeyResult handleInsert(const Key& key);
    void handleCommandKey(const Key& key);
    void replaceChar(const Character& c);
    void finishInsert();

    // ---- Parser ----
    Parsed parse(const std::vector<Key>& keys) const;

    // ---- Registers, undo and redo ----
    void writeRegister(const std::optional<Character>& name, const std::string& text, Span span,
                       RegisterWrite kind);
    std::optional<Register> readRegister(const std::optional<Character>& name) const;
    void snapshot();
    // Withdraws the top snapshot of a command that changed nothing, giving back the redo
    // history its snapshot had cleared.
    void dropSnapshot();
    // True when the text equals the top snapshot's text (a command changed nothing).
    bool textUnchangedSinceSnapshot() const;
    void undo();
    void redo();

    // ---- Search prompts ----
    void startSearch(bool forward, std::optional<Cmd> pendingCmd);
    void startCommandLine(const std::string& prefill);
    void handleSearchEntry(const Key& key);
    void handleCommandEntry(const Key& key);
    void finishSearch();
    std::optional<Index> searchMatch(const std::string& pattern, bool forward, Index from);
    // The match that count repeated searches from `from` would reach, found in one pass over
    // the buffer (n and N with a count). A count below 1 counts as 1.
    std::optional<Index> searchMatchNth(const std::string& pattern, bool forward, Index from, Index count);
    const CompiledPattern* compilePattern(const std::string& pattern, bool ignoreCase = false);

    // ---- Motions ----
    std::optional<MotionResult> evalMotion(const Motion& motion, std::optional<Index> count, bool forOp);
    void moveCursor(const Motion& motion, std::optional<Index> count);
    MotionResult columnTarget(Index line) const;
    // columnTarget for the line starting at `lineStart`, without counting lines from the top.
    MotionResult columnTargetAt(Index lineStart) const;
    MotionResult lineTarget(Index line, Span span) const;
    std::optional<Index> findChar(const CharFind& find, Index count, FindRepeat repeat) const;
    Index wordForward(Index p, WordKind kind) const;
    Index wordBackward(Index p, WordKind kind) const;
    Index wordEndForward(Index p, WordKind kind) const;
    Index wordEndBackward(Index p, WordKind kind) const;
    std::pair<Index, bool> paragraphForward(Index p) const;
    Index paragraphBackward(Index p) const;
    std::optional<Index> matchingBracket(Index from) const;
    std::vector<Index> sentenceStarts() const;
    std::vector<Index> sentenceStartsForMotion() const;

    // ---- Text objects ----
    std::optional<ObjRange> objectRange(ObjectScope scope, const Character& ch, Index count);
    std::optional<ObjRange> wordObject(Index a, ObjectScope scope, WordKind kind, Index count) const;
    std::optional<ObjRange> paragraphObject(Index a, ObjectScope scope, Index count) const;
    std::optional<ObjRange> sentenceObject(Index a, ObjectScope scope, Index count) const;
    std::optional<ObjRange> quoteObject(Index a, const Character& quote, ObjectScope scope) const;
    std::optional<ObjRange> bracketObject(Index a, char32_t open, char32_t close, ObjectScope scope,
                                          Index count) const;

    // ---- Operators and line edits ----
    void runNormal(const Cmd& cmd);
    void runOperator(Operator op, const Cmd& cmd);
    std::optional<ObjRange> motionRange(Operator op, const Motion& motion, std::optional<Index> count);
    std::optional<ObjRange> rangeFromResult(const MotionResult& result) const;
    void applyOperator(Operator op, ObjRange range, const std::optional<Character>& reg, Index count,
                       bool visual);
    void deleteLines(Index s, Index e, const std::optional<Character>& reg);
    // With `only`, just the lines of [from, to] whose flag is set there (by line number).
    void shiftLines(Index from, Index to, bool right, Index times, const std::vector<char>* only = nullptr);
    void joinLines(Index count, bool spaces);
    // :j on each marked line in turn, in one pass; false (nothing done) when no line is marked.
    bool joinMarkedLines(const std::vector<char>& marked, bool spaces);
    void transformCase(Index from, Index to, Operator op);

    // ---- Normal-mode commands ----
    void simple(const std::string& name, const std::optional<Character>& arg, const Cmd& cmd);
    void beginInsert(InsertKind kind, Index count);
    void replaceChars(const std::optional<Character>& ch, Index count);
    void toggleCase(Index count);
    void moveLines(bool down, Index lines);
    // Lines a page key moves: half a page (ctrl-d, ctrl-u) or a page less two (ctrl-f, ctrl-b).
    Index pageCount(bool half) const;
    // J and gJ: joins `lines` lines from the cursor's, with the shortening rules at the buffer end.
    void joinCommand(Index lines, bool spaces);
    // gp and gP: paste, then leave the cursor just after the pasted text.
    void pasteLeavingCursorAfter(PasteSide side, const Cmd& cmd, Index count);

    // ---- Paste, increment and repeat ----
    void paste(PasteSide side, const std::optional<Character>& reg, Index count,
               const std::optional<Register>& override);
    void incrementNumber(Index delta);
    void repeatLast(std::optional<Index> count);
    void repeatVisualChange(const VisualChange& change);

    // ---- Visual mode ----
    void runVisual(const Cmd& cmd);
    void runVisualSimple(VisualAction action, const std::optional<Character>& arg, const Cmd& cmd);
    ObjRange visualSpan() const;
    // The inner range of the bracket pair (of the kind ch names) that opens before q, skipping
    // the character at q; absent when there is none.
    std::optional<ObjRange> enclosingPairBefore(const Character& ch, Index q) const;

    // ---- Ex command line, substitute and global ----
    void executeEx(const std::string& line);
    void run(const std::string& line);
    // An ex command read past its range: the name, the bang and the argument.
    struct ExCall {
        std::string name;
        bool bang = false;
        std::string arg;
        std::string argTrimmed;
    };
    // The command of a line that names no range (it runs on the cursor's line), read once for
    // the many lines of a :global; absent for a line with a range or without a command.
    std::optional<ExCall> callWithoutRange(const std::string& line) const;
    void runCall(const ExCall& call, bool hasRange, Index from, Index to);
    void deleteLinesEx(Index from, Index to);
    void moveOrCopyLines(Index from, Index to, const std::string& destination, bool move);
    void substitute(const std::string& arg, Index from, Index to);
    void global(const std::string& arg, bool invert, Index from, Index to);
    // A :global's command without a range run on every marked line, in one pass for the commands
    // whose edits leave the other marked lines where they are (or take them in a known way): the
    // same result as line by line. False, with nothing done, for every other command.
    bool runOnMarkedLines(const ExCall& call, const std::vector<char>& marked);
    bool substituteMarkedLines(const std::string& arg, const std::vector<char>& marked);

    void takeExBracket();

    void marksErase(Index line, Index count);
    void marksInsert(Index line, const std::vector<char>& flags);
    // After a command whose line edits are not known (keys of :normal, :undo): lines equal at
    // the start (up to firstLine) and at the end keep their marks.
    void marksFollow(const Text& before, Index firstLine);
    void marksFitLineCount();
    void deleteMarkedLines(const std::vector<char>& marked);
    bool copyMarkedLinesBelow(const std::vector<char>& marked);
    bool moveMarkedLines(const std::vector<char>& marked, bool toTop);
};

} // namespace KsVim
