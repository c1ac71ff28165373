#include "Platform/CodeSigning.hpp"

#include "Platform/World.hpp"

namespace Platform {

namespace {

// No code-signing service exists on this machine: nothing passes a requirement.
class Unsigned final : public CodeSigning {
  public:
    bool isValid(const std::string&, const std::string&) override { return false; }
};

} // namespace

std::string developerIDRequirement(const std::string& teamIdentifier) {
    return "anchor apple generic and certificate leaf[subject.OU] = \"" + teamIdentifier + "\"";
}

std::shared_ptr<CodeSigning> detail::makeCodeSigning() {
    return std::make_shared<Unsigned>();
}

} // namespace Platform
