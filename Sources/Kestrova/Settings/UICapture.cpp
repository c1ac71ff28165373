/*
 * Takes one picture per page name by scheduling work on the main queue. The start step screens the
 * names, shows the window and queues a selection for each name, and each selection queues its own
 * capture after the settling time. The shared pending flag spans the run from its scheduling to
 * the last capture, whether that one succeeds or not, and is touched on the main queue, so it
 * needs no lock.
 */
#include "Kestrova/Settings/UICapture.hpp"

#include "Kestrova/Indicator/Toolkit.hpp"
#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Settings/SettingsNavBridge.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Support/Log.hpp"
#include "Kestrova/Support/SupportFolder.hpp"
#include "Platform/Components.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"

#include <cstdio>
#include <memory>

namespace Kestrova {

namespace {

// Whether a run's pictures are still to come (main thread).
struct Runs {
    bool pending = false;
};

// A name goes into a file name: it must stay one plain name in the support folder.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name.starts_with('.')) return false;
    // Read as unsigned, so the bytes of a non-ASCII UTF-8 letter, 0x80 and up, are not taken for
    // control characters.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// A refused name as the log shows it: its control characters and backslashes escaped, so one
// name stays one line.
std::string escaped(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c == '\\') {
            shown += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            // Backslash, x, two hex digits and the closing null make five: a newline becomes \x0A.
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            shown += code;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void capture(const std::string& name) {
    auto window = SettingsWindowController::shared().window();
    auto number = window ? window->windowNumber() : 0;
    auto png = number ? Toolkit::current().windowPNG(number, std::nullopt, std::nullopt) : std::nullopt;
    auto path = Platform::Files::join(SupportFolder::path(), "ui-" + name + ".png");
    if (png && Platform::Files::writeAtomically(path, *png)) {
        Log::write("ui captured " + name);
        return;
    }
    Log::write("ui capture failed for " + name);
}

void start(std::vector<std::string> names) {
    auto& runs = Platform::shared<Runs>();
    if (runs.pending) {
        Log::write("ui capture refused: a capture is still running");
        return;
    }
    std::vector<std::string> accepted;
    for (auto& name : names) {
        if (isPlainFileName(name))
            accepted.push_back(std::move(name));
        else
            Log::write("ui capture failed for " + escaped(name) + " (not a plain file name)");
    }
    // Tests the names asked for, not the accepted ones: a list whose names were all refused ends
    // at the next line instead of capturing General.
    if (names.empty()) accepted.push_back("general");
    if (accepted.empty()) return;
    SettingsWindowController::shared().show();
    runs.pending = true;
    auto main = Platform::Queue::main();
    for (size_t index = 0; index < accepted.size(); ++index) {
        bool last = index + 1 == accepted.size();
        // Each picture comes before the next selection: index 2 is chosen at 1200 + 2 * 1400 =
        // 4000 ms and photographed about 4700, while index 3 is chosen at 5400.
        auto at = UICapture::kFirstPage + static_cast<long>(index) * UICapture::kEachPage;
        main->asyncAfter(at, [name = accepted[index], last] {
            if (auto pane = paneFromRawValue(name)) SettingsNavBridge::select(*pane);
            Platform::Queue::main()->asyncAfter(UICapture::kSettle, [name, last] {
                capture(name);
                if (last) Platform::shared<Runs>().pending = false;
            });
        });
    }
}

} // namespace

void UICapture::run(const std::vector<std::string>& panes) {
    Platform::Queue::main()->async([panes] { start(panes); });
}

} // namespace Kestrova
