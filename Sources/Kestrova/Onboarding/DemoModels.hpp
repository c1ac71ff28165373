#pragma once
// The three demos of the onboarding: Click, Scroll and Vim as the user tries them inside the
// onboarding window. Each takes the window's key-downs and answers whether it used the key (the
// window swallows it then). They take the real keys and share the modes' real rules (the label
// alphabet and its labels, the shortcut test, the Vim engine), but act on nothing outside their
// own state: no other application's elements, no posted clicks or wheel events, no field, no
// island, no mode file, no pasteboard. Main thread only; made shared, so that their delayed
// clean-ups can hold them weakly.

#include "Kestrova/Keys/KeyInput.hpp"
#include "Kestrova/Onboarding/Observable.hpp"
#include "KsVim/VimEngine.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

class ClickDemoModel final : public Observable, public std::enable_shared_from_this<ClickDemoModel> {
  public:
    Published<bool> active{*this, false};
    Published<std::string> typed{*this, ""};
    Published<std::optional<std::string>> flash{*this, std::nullopt}; // the target just clicked, for 0.7 s
    Published<std::string> log{*this, "Nothing clicked yet"};
    Published<int> clicks{*this, 0};
    std::function<std::string()> shortcut = [] { return std::string(); };

    // The nine targets in label order, and their display names.
    static const std::vector<std::string>& ids();
    static const std::map<std::string, std::string>& names();
    // Identifier to label, read afresh on every call: the labels the Click mode would give nine
    // elements under the current alphabet. With fewer labels only the first identifiers get one.
    std::map<std::string, std::string> labels() const;

    bool handle(const KeyInput& key);
    void click(const std::string& id);
};

class ScrollDemoModel final : public Observable, public std::enable_shared_from_this<ScrollDemoModel> {
  public:
    static constexpr std::array<double, 2> contentHeights{684, 1380};
    static constexpr double viewportHeight = 300;
    static double largestOffset(int pane);

    Published<bool> active{*this, false};
    Published<std::optional<int>> selected{*this, std::nullopt};
    // Each pane's offset; its transition is the curve the last move asked for.
    Published<std::array<double, 2>> offsets{*this, {0, 0}};
    Published<bool> pulse{*this, false}; // for 0.18 s after each scroll
    Published<int> scrolls{*this, 0};
    std::function<std::string()> shortcut = [] { return std::string(); };

    bool handle(const KeyInput& key);
    enum class Easing { No, Yes };
    void move(int pane, double target, Easing easing, double seconds);

  private:
    bool pendingG_ = false;
};

class VimDemoModel final : public Observable, public std::enable_shared_from_this<VimDemoModel> {
  public:
    static constexpr std::string_view text =
        "Meeting notes\nVim keys work in every text field.\nDelete this line with dd.";

    VimDemoModel();

    // The demo's own editing state: no clipboard and no host commands, so "yy" stays inside and
    // ":w" posts nothing.
    KsVim::VimEngine engine;
    Published<int> tick{*this, 0};
    Published<bool> enteredNormal{*this, false};
    Published<bool> moved{*this, false};
    Published<bool> deleted{*this, false};
    Published<bool> typedAgain{*this, false};
    bool allDone() const { return enteredNormal() && moved() && deleted() && typedAgain(); }

    bool handle(const KeyInput& key);
    void reset();
};

// Whether a key is the shortcut: its key code, and its Shift, Control, Option and Command exactly.
bool matchesShortcut(const KeyInput& key, std::string_view shortcut);

} // namespace Kestrova
