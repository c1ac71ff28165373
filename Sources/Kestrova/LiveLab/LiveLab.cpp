#include "Kestrova/LiveLab/LiveLab.hpp"

#include "Kestrova/Support/StandIns.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

const std::map<std::string, LiveLab::Target>& LiveLab::targets() {
    // The lab's applications by the names a request gives them (the stand-in knows their names only).
    static const std::map<std::string, Target> kTargets{
        {"textedit", {"TextEdit"}},
        {"notes", {"Notes"}},
        {"safari", {"Safari"}},
        {"chrome", {"Google Chrome"}},
        {"safari-ce", {"Safari"}},
        {"safari-pm", {"Safari"}},
        {"safari-input", {"Safari"}},
        {"chrome-ce", {"Google Chrome"}},
        {"chrome-pm", {"Google Chrome"}},
        {"chrome-input", {"Google Chrome"}},
        {"xcode", {"Xcode"}},
        {"stickies", {"Stickies"}},
        {"vscode", {"Visual Studio Code"}},
        {"coteditor", {"CotEditor"}},
        {"markedit", {"MarkEdit"}},
        {"firefox", {"Firefox"}},
        {"firefox-ce", {"Firefox"}},
        {"obsidian", {"Obsidian"}},
        {"mail", {"Mail"}},
    };
    return kTargets;
}

LiveLab& LiveLab::shared() {
    return Platform::shared<LiveLab>();
}

void LiveLab::runAsync(const std::string& request) {
    StandIns::record("LiveLab.runAsync " + request);
}

} // namespace Kestrova
