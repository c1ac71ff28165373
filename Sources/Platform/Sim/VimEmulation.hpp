#pragma once
// An application's own Vim, as code editors offer one: the keys the editor gets go to a Vim
// engine of its own instead of its text view (Command shortcuts excepted), and the engine's text
// and cursor are written back. Normal mode shows its caret as a one-character selection, Insert
// mode as a plain caret. A text or caret the editor did not write itself (an accessibility write,
// a paste) is taken over first: a plain caret there is an Insert-mode caret, as after a click.

#include "Platform/Sim/Desktop.hpp"

#include <memory>

namespace Platform::Sim {

std::shared_ptr<Behaviour> makeVimEmulation();

} // namespace Platform::Sim
