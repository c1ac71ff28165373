#pragma once
// Vim keys outside text fields: lists, tables, outlines, browsers, sliders, scroll areas and open
// menus. A small mode machine (Insert passes every key; Normal and Visual drive the control), a
// count, a one- or two-letter prefix and a command line after ":". It acts through accessibility
// where the control allows (selected rows, a slider's value, a scroll bar) and by posted keys
// and chords elsewhere.

#include "Kestrova/Indicator/ShownMode.hpp"
#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Keys/PendingCount.hpp"
#include "KsVim/Types.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Time.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

enum class MenuState { closed, open };

// The count and the pending prefix: none, g, d, c, y, z, Z, dg or cg.
class NonTextNavigator : public PendingCount {
  public:
    enum class Mode { insert, normal, visual };
    static std::string_view rawValue(Mode mode);

    // What a command line asks for, by its exact (trimmed, case-sensitive) text.
    enum class ExAction { none, save, close, saveAndClose, quitAll, newTab, nextTab, previousTab, goToRow };
    struct ExCommand {
        ExAction action = ExAction::none;
        std::int64_t row = 0; // goToRow: zero-based, never below 0
        bool operator==(const ExCommand&) const = default;
    };
    static ExCommand exCommand(std::string_view text);

    // One repeated tap sequence never goes past this many taps, whatever the count.
    static constexpr std::int64_t maxTaps = 400;
    static constexpr Platform::Duration tapGap = Platform::milliseconds(25);
    // Repeats that would pause the tap thread longer than this run behind the edit barrier: the
    // system switches a tap off whose callback keeps it waiting, and the key then reaches the
    // control as typing.
    static constexpr Platform::Duration longestInlinePauses = Platform::milliseconds(200);

    Mode mode = Mode::insert;
    std::optional<std::string> command; // the text after ":" while the command line is open
    std::optional<std::int64_t> visualAnchor, visualHead;
    int appPid = 0;
    // Told of every published state, with the detail text the island shows.
    std::function<void(ShownMode mode, const std::string& detail)> onModeChange;
    std::optional<Platform::Element> current; // the element of the last Normal or Visual key

    NonTextNavigator();
    ~NonTextNavigator();
    NonTextNavigator(const NonTextNavigator&) = delete;
    NonTextNavigator& operator=(const NonTextNavigator&) = delete;

    bool isInsert() const { return mode == Mode::insert; }
    // Back to Insert with nothing pending; published.
    void reset();
    // On the tap thread. With the menu open the element is the frontmost application's. True: consumed.
    bool handle(const KeyInput& key, Platform::Element element, MenuState menu);
    // ":" and the command while one is open; else the count (when at least 1) and the prefix.
    std::string pendingDescription() const;

  private:
    struct Target {
        Platform::Element element;
        std::string role;
    };
    using Action = void (NonTextNavigator::*)(const Target&);
    struct CharacterEntry;
    struct PendingEntry;
    struct ControlEntry;
    struct SpecialEntry;
    static const CharacterEntry characterTable[];
    static const PendingEntry pendingTable[];
    static const ControlEntry controlTable[];
    static const SpecialEntry specialTable[];

    void publish();
    bool handleMenu(const KsVim::Key& key);
    bool handleCommandLine(const KsVim::Key& key);
    bool handleNormal(const KsVim::Key& key, const Target& target);
    bool handlePending(PendingPrefix prefix, const KsVim::Key& key, const Target& target);
    void run(const ExCommand& ex);
    std::int64_t n() const;
    std::uint64_t motionFlags() const;

    // Target operations.
    void goTo(std::int64_t row);
    enum class End { top, bottom };
    void edge(End end, const Target& target);
    void selectTo(End end, const Target& target);
    void enterVisual(const Target& target);
    void exitVisual(const Target& target);
    void trackHead(Platform::Element element);
    void scroll(Platform::Element element, double pages, double lines);
    void arrows(std::uint16_t keyCode, const Target& target);
    void extend(std::uint16_t keyCode);
    void toInsert();

    // Runs `body` n times, `tapGap` apart; long runs go behind the edit barrier, and so does
    // every step after them in the same key (`then`).
    void rep(std::int64_t times, std::function<void()> body);
    void then(std::function<void()> step);
    void flushDeferred();

    // The table's actions.
    void left(const Target&);
    void right(const Target&);
    void down(const Target&);
    void up(const Target&);
    void lineStart(const Target&);
    void lineEnd(const Target&);
    void bottom(const Target&);
    void top(const Target&);
    void deleteRows(const Target&);
    void deleteToInsert(const Target&);
    void deleteToNormal(const Target&);
    void deleteBottom(const Target&);
    void changeBottom(const Target&);
    void deleteTop(const Target&);
    void changeTop(const Target&);
    void deleteDown(const Target&);
    void deleteUp(const Target&);
    void yank(const Target&);
    void yankToNormal(const Target&);
    void paste(const Target&);
    void undo(const Target&);
    void redo(const Target&);
    void toggleVisual(const Target&);
    void swapEnds(const Target&);
    void insertKey(const Target&);
    void search(const Target&);
    void findNext(const Target&);
    void findPrevious(const Target&);
    void openCommandLine(const Target&);
    void nextTab(const Target&);
    void previousTabs(const Target&);
    void expandRow(const Target&);
    void collapseRow(const Target&);
    void saveAndClose(const Target&);
    void closeWindow(const Target&);
    void halfPageDown(const Target&);
    void halfPageUp(const Target&);
    void linesDown(const Target&);
    void linesUp(const Target&);
    void pageDown(const Target&);
    void pageUp(const Target&);
    void back(const Target&);
    void forward(const Target&);
    void nothing(const Target&);

    // Steps of one key that wait for a long repeat; absent when none is waiting.
    std::optional<std::vector<std::function<void()>>> deferred_;
    // Deferred steps reach the navigator only while it lives.
    std::shared_ptr<NonTextNavigator*> self_;
};

} // namespace Kestrova
