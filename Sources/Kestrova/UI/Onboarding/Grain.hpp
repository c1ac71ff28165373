#pragma once
// The noise the onboarding window tiles over its dark ground: 256 × 256 pixels of random grey,
// each with an alpha between 18 and 46 of 255, at two pixels a point (128 × 128 points). Made
// once per world on first use and shared; random per run.

#include <QImage>

namespace Kestrova::UI::Grain {

inline constexpr int kPixels = 256;
inline constexpr double kPixelRatio = 2;
inline constexpr int kLeastAlpha = 18, kMostAlpha = 46;

const QImage& image();

} // namespace Kestrova::UI::Grain
