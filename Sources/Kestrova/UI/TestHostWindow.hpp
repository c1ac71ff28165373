#pragma once
// The test host's window in Qt: the three push buttons in a strip along the top and, filling the
// rest, a plain-text view scrolled by pixels in the monospaced face at 14 points, with no
// substitutions of its own.

#include "Kestrova/SelfTest/TestHostWindow.hpp"

#include <QWidget>

#include <memory>

namespace Kestrova::UI {

std::unique_ptr<TestHostWindow> makeTestHostWindow(TestHostWindow::Callbacks callbacks);
// The window's widget, once made by `makeTestHostWindow` (for the pictures of it).
QWidget* testHostWidget(TestHostWindow& window);

} // namespace Kestrova::UI
