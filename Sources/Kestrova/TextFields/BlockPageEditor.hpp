#pragma once
// The editor of pages made of separate blocks. The field editor's engine holds the focused block
// only; the keys whose Vim meaning reaches past it are carried out here, on the page, and the
// engine restarts on the block that then has the focus. Tap thread, and the edit barrier's queue
// for the work that waits for the page.

#include "Kestrova/TextFields/BlockPageTrack.hpp"
#include "Kestrova/TextFields/FieldEditor.hpp"
#include "Kestrova/TextFields/TextBridge.hpp"
#include "KsVim/VimEngine.hpp"
#include "Platform/Accessibility.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Kestrova {

class Prefs;

class BlockPageEditor {
  public:
    // The ways of the block moves.
    enum class Direction { down, up };
    enum class Line { first, last };
    enum class Take { copy, cut };
    enum class EmptyBlock { keep, remove };

    // The field's engine is `field`'s; `blocks` is what the focus monitor reads of the page.
    BlockPageEditor(FieldEditor& field, BlockPageTrack& blocks, Prefs& prefs,
                    WhileOwnerLives whileOwnerLives);
    BlockPageEditor(const BlockPageEditor&) = delete;
    BlockPageEditor& operator=(const BlockPageEditor&) = delete;

    // A Normal-mode key in the engine's Normal or Visual modes, after the engine has taken the
    // block's state: true when the key was carried out on the page.
    bool notionNormal(const KsVim::Key& key, const TextSnapshot& snapshot);
    bool notionVisual(const KsVim::Key& key, const TextSnapshot& snapshot);

  private:
    using NotionCross = BlockPageTrack::Cross;
    struct CrossStart {
        Direction direction;
        bool linewise;
        KsVim::Text text;
        KsVim::Index anchor, cursor, count, own;
        Platform::Element element;
    };
    bool debugging() const;
    bool notionMove(Platform::Element to, Line line, std::optional<KsVim::Index> want);
    void notionResync();
    std::optional<Platform::Element> notionOpenBlock(const TextSnapshot& snapshot, Direction direction);
    void notionContinue(Direction direction, KsVim::Index remaining, Line line,
                        std::optional<KsVim::Index> want);
    bool notionJump(Platform::Element to, Line line, std::optional<KsVim::Index> want, Direction direction,
                    KsVim::Index remaining);
    void notionPaste(const std::string& text);
    static void notionKey(std::uint16_t code, std::uint64_t flags, KsVim::Index times);
    static void notionLetter(char character, std::uint64_t flags);
    void notionAdopt(const TextSnapshot& block, KsVim::Index caret, bool insert,
                     std::optional<KsVim::Index> want = std::nullopt);
    void notionCrossStart(const CrossStart& start);
    void notionCrossKey(const KsVim::Key& key);
    void notionSettleColumn(Direction direction, KsVim::Index col);
    void notionTake(Take take, bool linewise);
    void notionLeaveCross(bool insert, EmptyBlock emptyBlock);
    // Queues work on the edit barrier for as long as the owner lives.
    void notionQueue(std::function<void(BlockPageEditor&)> work);
    std::optional<NotionCross> notionCross() const;
    void setNotionCross(std::optional<NotionCross> cross);

    FieldEditor& field_;
    KsVim::VimEngine& engine_; // the field editor's
    BlockPageTrack& blocks_;
    Prefs& prefs_;
    const WhileOwnerLives whileOwnerLives_;
};

} // namespace Kestrova
