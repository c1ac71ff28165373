#pragma once
// Pasteboard: the general pasteboard, items of typed data and the change count.
//
// `clearContents` starts a new generation (the change count grows); `writeItems` adds items to
// it. Types are the system's identifiers ("public.utf8-plain-text").

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

inline constexpr const char* pasteboardStringType = "public.utf8-plain-text";

struct PasteboardItem {
    std::map<std::string, std::string> data; // type -> bytes
    bool operator==(const PasteboardItem&) const = default;
};

class Pasteboard {
  public:
    virtual ~Pasteboard() = default;
    virtual long long changeCount() = 0;
    virtual long long clearContents() = 0;
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
    virtual std::vector<PasteboardItem> items() = 0;

    std::optional<std::string> string();
    bool setString(const std::string& text);
};

Pasteboard& generalPasteboard();
void installPasteboard(std::shared_ptr<Pasteboard> implementation);

} // namespace Platform
