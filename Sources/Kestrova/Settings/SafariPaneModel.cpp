/*
 * Tracks whether the Safari extension is on and whether the bookmarks can be read, and supplies
 * the texts that go with those states. Bridge news, a window becoming key and a timer feed the
 * model on the main queue. News only re-reads the state the bridge holds, while the other two ask
 * Safari again and may retry the bookmark copy. Observers hear of a state or readability value
 * only when it differs from the one held.
 */
#include "Kestrova/Settings/SafariPaneModel.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/Unicode.hpp"
#include "Platform/Components.hpp"
#include "Platform/Workspace.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace Kestrova {

namespace {

using Case = SafariBridge::ExtensionState::Case;

// The second text of a row separates its keys by spaces, the form splitKeys takes apart.
constexpr std::array<SafariPaneModel::KeyRow, 8> kKeyTable{{
    {"Click a link · in a new tab", "f F"},
    {"Scroll · half a page", "j k d u"},
    {"Top · bottom", "gg G"},
    {"Find · next · previous", "/ n N"},
    {"Open a page, tab or bookmark", "o T b"},
    {"Previous · next tab · close", "J K x"},
    {"Back · forward", "H L"},
    {"All keys", "?"},
}};

constexpr std::string_view kTurnOnHeadline = "Turn on Kestrova in Safari";
constexpr std::string_view kTurnOnDetail =
    "Optional. Safari asks you to turn on extensions yourself; Kestrova cannot do it for you.";

// Only the first code point decides, so a letter followed by a combining accent counts as a
// letter. Any script's letters and numbers pass; an empty character does not.
bool letterOrNumber(const std::string& character) {
    auto points = Unicode::codePoints(character);
    if (points.empty()) return false;
    auto mask = U_GET_GC_MASK(static_cast<UChar32>(points.front()));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Calls `work` with the model while it lives.
template <class Work> auto weakly(std::weak_ptr<SafariPaneModel> weak, Work work) {
    // Accepts and ignores any arguments, so the same wrapper serves notification observers and the
    // timer. The lock keeps the model alive until the work returns.
    return [weak = std::move(weak), work](auto&&...) {
        if (auto model = weak.lock()) work(*model);
    };
}

} // namespace

// Subscribing is a second step because shared_from_this works only once a shared pointer owns the
// model.
std::shared_ptr<SafariPaneModel> SafariPaneModel::make() {
    std::shared_ptr<SafariPaneModel> model(new SafariPaneModel);
    model->subscribe();
    return model;
}

// Starts from the state the bridge already holds and one probe of the bookmarks, without asking
// Safari.
SafariPaneModel::SafariPaneModel()
    : state_(SafariBridge::shared().extensionState()),
      bookmarksReadable_(SafariBridge::probeBookmarks().has_value()) {}

// The timer goes first, then the observers. A callback already queued finds the weak pointer empty
// and does nothing.
SafariPaneModel::~SafariPaneModel() {
    timer_.reset();
    for (auto token : tokens_)
        Platform::NotificationCenter::shared().removeObserver(token);
}

void SafariPaneModel::subscribe() {
    std::weak_ptr<SafariPaneModel> weak = shared_from_this();
    auto main = Platform::Queue::main();
    auto& center = Platform::NotificationCenter::shared();
    // The bridge's own news only re-reads what it holds: it asks Safari nothing.
    tokens_.push_back(center.addObserver(
        SafariBridge::changed,
        weakly(weak, [](SafariPaneModel& model) { model.setState(SafariBridge::shared().extensionState()); }),
        main));
    tokens_.push_back(center.addObserver(Platform::Notifications::windowDidBecomeKey,
                                         weakly(weak, [](SafariPaneModel& model) { model.refresh(); }),
                                         main));
    timer_ = Platform::Timer::repeating(main, kRefreshInterval, kRefreshInterval,
                                        weakly(weak, [](SafariPaneModel& model) { model.refresh(); }));
}

// Two independent halves: a question to Safari that is answered later, and a bookmark copy that is
// tried at once.
void SafariPaneModel::refresh() {
    auto& bridge = SafariBridge::shared();
    // At most one question is open. Ticks that come before the answer skip this half, so slow
    // answers don't pile up.
    if (!asking_) {
        asking_ = true;
        std::weak_ptr<SafariPaneModel> weak = shared_from_this();
        bridge.refreshExtensionState([weak] {
            auto model = weak.lock();
            if (!model) return;
            model->asking_ = false;
            model->setState(SafariBridge::shared().extensionState());
        });
    }
    // Once the bookmarks are readable this half stops, so a refresh can turn readability on but
    // not off; checkBookmarks can do both.
    if (!Prefs::shared()[Settings::safariBookmarks] || bookmarksReadable_) return;
    auto file = SafariBridge::probeBookmarks();
    // A file the copy refused stays refused until it changes: no parse and log line every tick.
    if (!file || file == refused_) return;
    bool copied = bridge.syncBookmarks();
    refused_ = copied ? std::nullopt : file;
    if (copied) setReadable(true);
}

// Tries the copy even for a file refused before, unlike the refresh. A new refusal is remembered,
// so the following ticks don't repeat it. The system settings open only if the copy failed and the
// caller asked for that.
void SafariPaneModel::checkBookmarks(bool askForAccess) {
    bool copied = SafariBridge::shared().syncBookmarks();
    refused_ = copied ? std::nullopt : SafariBridge::probeBookmarks();
    setReadable(copied);
    if (!copied && askForAccess) Platform::workspace().openURL(SafariBridge::fullDiskAccessURL);
}

void SafariPaneModel::setState(const State& state) {
    if (state == state_) return;
    state_ = state;
    // Sent after the new state is stored, so an observer that reads the model sees it.
    observers_.notify();
}

void SafariPaneModel::setReadable(bool readable) {
    if (readable == bookmarksReadable_) return;
    bookmarksReadable_ = readable;
    observers_.notify();
}

// The preference matters only while the extension is enabled. An unknown state gets the same
// invitation as a disabled one.
std::string_view SafariPaneModel::headline(const State& state, bool safariEnabled) {
    switch (state.state) {
    case Case::enabled:
        return safariEnabled ? "Vim keys work in Safari" : "Vim keys in Safari are off";
    case Case::unavailable:
        return "Safari extension not found";
    case Case::unknown:
    case Case::disabled:
        break;
    }
    return kTurnOnHeadline;
}

std::string_view SafariPaneModel::detail(const State& state, bool safariEnabled) {
    switch (state.state) {
    case Case::enabled:
        return safariEnabled ? "Link hints, scrolling, tabs, find and a quick switcher in every web page."
                             : "Turn it back on below or from the menu bar.";
    case Case::unavailable:
        return "Move Kestrova to the Applications folder and open it from there, then try again.";
    case Case::unknown:
    case Case::disabled:
        break;
    }
    return kTurnOnDetail;
}

// "asda-f" becomes A, S, D, F: upper-casing comes first so that "a" and "A" count as one, then
// repeats and punctuation are dropped in order. The labels are AA, AS, AD, AF, each starting with
// the first character kept. A single character is returned alone, and an alphabet with no letter
// or number gives an empty list.
std::vector<std::string> SafariPaneModel::previewLabels(std::string_view alphabet) {
    std::vector<std::string> kept;
    for (auto& character : Unicode::characters(Unicode::uppercased(alphabet)))
        if (letterOrNumber(character) && std::find(kept.begin(), kept.end(), character) == kept.end())
            kept.push_back(character);
    if (kept.size() <= 1) return kept;
    std::vector<std::string> labels;
    // A short alphabet gives fewer than four labels: "as" gives AA and AS.
    for (size_t index = 0; index < std::min<size_t>(4, kept.size()); ++index)
        labels.push_back(kept.front() + kept[index]);
    return labels;
}

const std::array<SafariPaneModel::KeyRow, 8>& SafariPaneModel::keyTable() {
    return kKeyTable;
}

// "j k d u" gives four pieces and "gg G" two, since only spaces split.
std::vector<std::string> SafariPaneModel::splitKeys(std::string_view keys) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= keys.size()) {
        auto end = keys.find(' ', start);
        if (end == std::string_view::npos) end = keys.size();
        // Leading, trailing and doubled spaces give empty stretches, which are left out.
        if (end > start) pieces.emplace_back(keys.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace Kestrova
