#pragma once
// Fixtures: applications a scenario can launch on the simulated desktop.

#include "Platform/Sim/Desktop.hpp"

namespace Platform::Sim::Fixtures {

// A TextEdit-like editor: one window with a multi-line text area (focused) and a single-line
// field above it.
struct TextEdit {
    int pid = 0;
    Element window;
    Element textArea;
    Element field;
};
TextEdit textEdit(Desktop& desktop, const std::string& text = {}, ApplicationKnobs knobs = {});

// A text area element spec with the given text and the caret at its end.
ElementSpec textArea(const std::string& text, Rect frame, bool multiLine = true);

} // namespace Platform::Sim::Fixtures
