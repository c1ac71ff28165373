#pragma once
// LoginItems: the program itself as a login item (what `SMAppService.mainApp` offers): its status,
// and registering or unregistering it. A registration the system holds back for the user's
// approval reports `requiresApproval`, not `enabled`. Failures answer false with a description.

#include <memory>
#include <string>

namespace Platform {

enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

class LoginItems {
  public:
    virtual ~LoginItems() = default;
    virtual LoginItemStatus status() = 0;
    virtual bool registerMainApp(std::string& error) = 0;
    virtual bool unregisterMainApp(std::string& error) = 0;
};

LoginItems& loginItems();
void installLoginItems(std::shared_ptr<LoginItems> implementation);

} // namespace Platform
