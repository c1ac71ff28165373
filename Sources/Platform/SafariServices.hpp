#pragma once
// SafariServices: what Safari answers about the program's Safari extension — whether the user
// switched it on, and opening Safari's settings at it. Safari answers later, on a thread of its
// own. A machine without Safari answers every question with an error; a simulation installs its own
// for its world.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

struct SafariExtensionState {
    bool isEnabled = false;
};

class SafariServices {
  public:
    virtual ~SafariServices() = default;
    // A state, or none with the error's description (or with neither, when Safari says nothing).
    virtual void getStateOfSafariExtension(
        const std::string& identifier,
        std::function<void(std::optional<SafariExtensionState>, std::optional<std::string> error)> completion) = 0;
    // Absent error: Safari shows its settings at the extension.
    virtual void showPreferencesForExtension(const std::string& identifier,
                                             std::function<void(std::optional<std::string> error)> completion) = 0;
};

SafariServices& safariServices();
// Empty: the world's services without Safari again.
void installSafariServices(std::shared_ptr<SafariServices> implementation);

} // namespace Platform
