#pragma once
// How the simulated desktop's controls outside text answer keys and accessibility: row containers
// (tables, outlines, lists and column browsers), sliders and incrementors, open menus, and the
// application's Command key equivalents. Internal to the desktop; fixtures and tests use
// `ListFixtures.hpp`.

#include "Platform/Accessibility.hpp"
#include "Platform/Events.hpp"
#include "Platform/Sim/Desktop.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Sim {

struct Node;
struct App;

// What the controls were asked to do, for scenarios to read back.
struct ListRecords {
    struct Rows {
        std::vector<std::uint64_t> selected; // in the order they were selected
        long long anchor = 0, head = 0;      // indices among the rows; Shift moves the head
    };
    std::map<std::uint64_t, Rows> containers;
    std::vector<std::string> commands;    // key equivalents by name, in order ("save", "next tab", …)
    std::vector<std::string> trashed;     // row titles moved to the Trash
    std::vector<std::string> deleted;     // row titles deleted in place
    std::vector<std::string> renamed;     // row titles whose rename began
    std::vector<std::string> typeSelects; // characters that selected a row by its name
    std::vector<std::string> picked;      // menu items chosen
};

enum class ControlKey { notMine, handled, quit };

// The hooks the accessibility and key paths call, with the desktop's lock held. Absent: not a
// control attribute, and the ordinary path answers.
std::optional<AXError> readControl(Desktop::Model& model, Node& node, std::string_view attribute,
                                   AXValue& value);
std::optional<AXError> writeControl(Desktop::Model& model, Node& node, std::string_view attribute,
                                    const AXValue& value);
void controlActionPerformed(Desktop::Model& model, Node& node, std::string_view action);
// A key delivered to the application while its focus is not in a text element, or while one of its
// menus is open.
ControlKey applyControlKey(Desktop::Model& model, App& app, const Event& event);

} // namespace Platform::Sim
