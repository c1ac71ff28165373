#pragma once
// The Qt layer's entry: the one application object, and the toolkit the core draws through.

#include "Platform/Window.hpp"

#include <QApplication>

#include <memory>
#include <vector>

namespace Kestrova {
class EscTip;
class Island;
class Overlay;
} // namespace Kestrova

namespace Kestrova::UI {

class EscTipView;
class IslandView;
class OverlayView;

// The process's one application object, made on the main thread before any window; without a
// display platform named in the environment it draws offscreen.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

// Points the calling world at Qt: text measured in Qt's fonts, panels painted by widgets, and
// Qt's posted events and repaints handed over by the main run loop's pump. False without an
// application object.
bool install();

// The view painting the island's panel, once the panel exists and Qt draws it.
IslandView* islandView(const Island& island);
// The view painting the Esc tip's panel, once the tip was first shown and Qt draws it.
EscTipView* escTipView(const EscTip& tip);
// The widget a full window shows (the settings root, the feedback form), once Qt draws it.
QWidget* contentWidget(const Platform::Window& window);
// The views painting an overlay's panels, in screen order (main thread).
std::vector<OverlayView*> overlayViews(const Overlay& overlay);

} // namespace Kestrova::UI
