#pragma once
// The live lab: developer experiments that drive real applications with posted keys, read their
// fields back through accessibility and compare them with the real Vim. One request line names
// one experiment (Request.hpp); it runs on a background worker, one at a time, and its report is
// written as a file in the support folder.
//
// Everything but `runAsync` runs on the lab's worker and blocks it during its pauses.

#include "Platform/Accessibility.hpp"
#include "Platform/Time.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrova {

struct Hint;

class LiveLab {
  public:
    static LiveLab& shared();

    // True from the moment a request is taken until its report is written.
    std::atomic<bool> running = false;

    // Main thread. Drops the request silently while another runs.
    void runAsync(const std::string& request);

    // One application the lab knows, how it is opened and which of its fields it types into.
    struct Target {
        std::string name;
        std::string bundleID;
        bool multiline = true;
        std::function<void()> open;
        std::function<void(int pid)> afterLaunch = [](int) {};
        std::string role = "AXTextArea";
        int nth = 0;
        std::optional<std::string> match;
    };
    // Built anew on each read; the read makes the live folder and its first document.
    static std::map<std::string, Target> targets();
    // The page of one field of each kind, as a data URL.
    static const std::string& webFields();
    static const std::string plainPage;
    // The folder "live" in the support folder, made when missing.
    static std::string liveFolder();
    // "/usr/bin/open" with exactly these arguments; waits for it at most `openWait`.
    static void shellOpen(const std::vector<std::string>& arguments);
    static constexpr Platform::Duration openWait = Platform::seconds(30);
    // The content after the first comma (a data URL's page), percent-decoded, written to the live
    // folder under `name`; answers the file's path.
    static std::string localPage(std::string_view content, const std::string& name);

    // Field access.
    struct Field {
        Platform::Element element;
        int pid = 0;
    };
    static std::optional<Field> focusInput(const Target& target);
    static std::optional<Platform::Element> firstTextInput(int pid, const std::string& role, int nth,
                                                           const std::optional<std::string>& match);
    static void dismissSheets(int pid);
    static std::string describeTree(int pid);
    static std::vector<std::string> menuItemTitles(const std::vector<Hint>& hints);
    // The focused element as "role/subrole value='…'" (its first 20 characters; "-" for a password
    // field's and for a value that is no text), or "no focus".
    static std::string describeFocus();

    // The experiments; each returns its whole report.
    std::string run(const std::string& key, std::int64_t count, std::uint64_t seed);
    std::string probe();
    // Step traces: scenarios typed token by token, each step compared with the real Vim's
    // (Trace.cpp); Visual-mode traces, comparing the engine and the host's selection
    // (VisualTrace.cpp). Counts run 0 to `mostTraceScenarios`, steps 0 to `mostTraceSteps`.
    std::string traceRun(const std::string& key, std::int64_t count, std::uint64_t seed, std::int64_t steps,
                         const std::string& mode, bool fast, std::uint32_t gap, bool typed, bool external);
    std::string visualTraceRun(const std::string& key, std::int64_t count, std::uint64_t seed,
                               std::int64_t steps, std::uint32_t gap, bool typed, bool fast,
                               std::uint32_t fastGap);
    static constexpr std::int64_t mostTraceScenarios = 10000;
    static constexpr std::int64_t mostTraceSteps = 1000;
    // Makes the field hold the text: its value set, or (typed) the text typed after Command+A and
    // Delete, up to three times. Every key only while the field's application is frontmost.
    static void fill(Platform::Element element, const std::string& text, bool typed);
    // The same by Command+V, the user's pasteboard put back whole afterwards.
    static void pasteFill(Platform::Element element, const std::string& text);
    // Whether a token may be typed into a live field (no Visual, Replace, Control or undo keys).
    static bool liveSafe(std::string_view token);
    // One scenario from the request's words typed token by token, every step shown beside the
    // real Vim's (Probe.cpp).
    std::string probeRun(const std::vector<std::string>& parts);
    // One named accessibility experiment on the target's field, put back afterwards (Experiments.cpp).
    std::string experiment(const std::string& key, const std::string& name);
    // Esc and focus: whether leaving a field by Esc is learned and shown (LeaveField.cpp), the
    // Esc decision beside the real outcome in seven fields and in Finder's search (EscCompare.cpp);
    // the island through its lifecycle (IslandTest.cpp) and Click mode's discovery of menus, the
    // Dock and status items (ClickTest.cpp).
    std::string leaveFieldTest(const std::string& key);
    std::string escCompareTest();
    std::string finderEscTest();
    std::string islandTest();
    std::string clickTest();

    // A report written as far as it got, so an experiment that throws still leaves one.
    using Report = std::string;
    void run(Report& report, const std::string& key, std::int64_t count, std::uint64_t seed);
};

// Whether typing can reproduce the text: line feeds and printable ASCII only, no tab, no two
// spaces in a row and no space at its end.
bool typeable(std::string_view text);

} // namespace Kestrova
