#pragma once
// OpenPanel: the system's modal panel that lets the user pick a file or an application bundle.
// The call blocks until the user answers; absent means cancelled (or nothing chosen).

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The uniform type of application bundles.
inline constexpr const char* kApplicationContentType = "com.apple.application-bundle";

struct OpenPanelOptions {
    std::vector<std::string> allowedContentTypes; // empty: anything
    std::optional<std::string> directory;         // absent: where the system opens it
    bool operator==(const OpenPanelOptions&) const = default;
};

class OpenPanel {
  public:
    virtual ~OpenPanel() = default;
    // Main thread. The chosen path.
    virtual std::optional<std::string> runModal(const OpenPanelOptions& options) = 0;
};

OpenPanel& openPanel();
void installOpenPanel(std::shared_ptr<OpenPanel> implementation);

} // namespace Platform
