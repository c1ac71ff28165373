#pragma once
// CodeSigning: the static validity check of a bundle's code signature against a requirement
// (a static code object for the bundle, a requirement made from text, and the validation; any
// failing step answers false). This machine signs nothing, so its answer is always false; a
// simulation answers from its scenario.

#include <memory>
#include <string>

namespace Platform {

class CodeSigning {
  public:
    virtual ~CodeSigning() = default;
    virtual bool isValid(const std::string& bundlePath, const std::string& requirement) = 0;
};

// The requirement of a Developer ID signature by the given team.
std::string developerIDRequirement(const std::string& teamIdentifier);

CodeSigning& codeSigning();
void installCodeSigning(std::shared_ptr<CodeSigning> implementation);

} // namespace Platform
