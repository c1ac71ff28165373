#pragma once
// The request context Safari hands the handler, as plain JSON values: each input item that is an
// object stands for an extension item (its "userInfo" member, when present, is the item's user
// info); any other value stands for an item of another kind. The handler completes a request once,
// with the reply items.

#include <nlohmann/json.hpp>

#include <vector>

namespace KestrovaSafari {

inline constexpr const char* messageKey = "SFExtensionMessageKey";

class ExtensionContext {
  public:
    explicit ExtensionContext(std::vector<nlohmann::ordered_json> items) : inputItems(std::move(items)) {}

    const std::vector<nlohmann::ordered_json> inputItems;

    // Only the first completion counts, as with the system's context.
    void completeRequest(std::vector<nlohmann::ordered_json> items) {
        if (completions_++ == 0) returned_ = std::move(items);
    }
    int completions() const { return completions_; }
    const std::vector<nlohmann::ordered_json>& returnedItems() const { return returned_; }

  private:
    int completions_ = 0;
    std::vector<nlohmann::ordered_json> returned_;
};

} // namespace KestrovaSafari
