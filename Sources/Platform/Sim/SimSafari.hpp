#pragma once
// Safari on the simulated machine, and the folders its privacy rules guard: the App Group
// container under the scenario's HOME (present, missing, or read-only), Full Disk Access (while it
// is off, every read under ~/Library/Safari answers "no access" — tests run as root, so file modes
// cannot stand for it), and Safari's extension manager, which answers on a thread of its own.

#include "Platform/Time.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Sim {

class SafariSystem {
  public:
    enum class Container { Present, None, ReadOnly };
    enum class Grant { Granted, Denied };
    struct Answer {
        enum class Kind { Enabled, Disabled, Error, Nothing } kind = Kind::Disabled;
        std::string message = {}; // for `Error`
    };

    // The calling thread's world's Safari.
    static SafariSystem& current();

    void setContainer(Container container);
    void setFullDiskAccess(Grant grant);
    // What the extension manager answers from now on (at first: the extension is off).
    void setExtensionAnswer(Answer answer);
    // Absent: Safari shows its settings; else the error it reports.
    void setShowPreferencesError(std::optional<std::string> error);

    // The extension manager answers each state question this long after it was asked (at first: at
    // once), or, while answers are held, not before they are released (then in the order asked).
    void setAnswerDelay(Duration delay);
    void holdAnswers(bool hold);
    void releaseAnswers();

    int stateQueries();
    // State questions asked and not answered yet.
    int outstandingQueries();
    // The extension identifiers Safari was asked to show its settings at.
    std::vector<std::string> preferencesShown();

    Container container();
    Grant fullDiskAccess();

    SafariSystem();
    ~SafariSystem();

    struct Model;
    const std::shared_ptr<Model> model;
};

// The file rules of the simulated machine's privacy and container knobs (SimFileManager).
namespace SafariRules {
std::optional<std::string> groupContainer(const std::string& appGroup);
bool mayRead(const std::string& path);
bool mayWrite(const std::string& path);
} // namespace SafariRules

// Installs the simulated Safari for the calling thread's world (the desktop does).
void installSimulatedSafari();

} // namespace Platform::Sim
