#include "Kestrova/UI/Onboarding/HyperStep.hpp"

#include "Kestrova/Keys/Shortcut.hpp"
#include "Platform/Events.hpp"
#include "Platform/KeyCodes.hpp"

#include <cctype>

namespace Kestrova::UI::HyperStep {

namespace {

struct EscName {
    std::string_view key, shown;
};
constexpr EscName kEscNames[] = {{"space", "Space"}, {"return", "↩"}, {"tab", "⇥"}, {"delete", "⌫"}};

struct Modifier {
    std::uint64_t flag;
    const char* name;
};
constexpr Modifier kModifiers[] = {{Platform::EventFlags::control, "ctrl"},
                                   {Platform::EventFlags::option, "opt"},
                                   {Platform::EventFlags::command, "cmd"},
                                   {Platform::EventFlags::shift, "shift"}};

} // namespace

std::string escKeyName(std::string_view key) {
    for (auto& entry : kEscNames)
        if (entry.key == key) return std::string(entry.shown);
    std::string shown(key);
    for (auto& character : shown)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return shown;
}

Recorded recordKey(std::uint16_t keyCode, std::uint64_t flags, bool hyperOn, bool includeShift) {
    if (keyCode == Platform::KeyCode::escape) return {Recorded::Kind::stop, {}};
    auto& names = Shortcut::keyNames();
    auto name = names.find(keyCode);
    if (name == names.end()) return {};
    std::string value;
    if (hyperOn) {
        value = "ctrl+opt+cmd+";
        // Include Shift already adds it; Shift held adds it only where Hyper leaves it out.
        if (includeShift || (flags & Platform::EventFlags::shift)) value += "shift+";
    } else {
        for (auto& modifier : kModifiers)
            if (flags & modifier.flag) value += std::string(modifier.name) + "+";
        if (value.empty()) return {};
    }
    return {Recorded::Kind::value, value + name->second};
}

} // namespace Kestrova::UI::HyperStep
