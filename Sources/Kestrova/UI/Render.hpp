#pragma once
// Renders widgets, panels and images into bitmaps at twice their size, as a Retina display shows
// them, and saves them as PNG files (the captures and the tests' looks).

#include "Kestrova/Indicator/MenuBarIcon.hpp"

#include <QImage>
#include <QWidget>

#include <string>

namespace Kestrova::UI::Render {

inline constexpr double kScale = 2;

QImage widget(QWidget& widget, double scale = kScale);
QImage menuBarIcon(const MenuBarIcon::Image& image, double scale = kScale);
bool save(const QImage& image, const std::string& path);

} // namespace Kestrova::UI::Render
