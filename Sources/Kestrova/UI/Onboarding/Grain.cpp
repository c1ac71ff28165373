/*
 * Makes a square of random, partly transparent grey noise once and hands out the same image from
 * then on.
 */
#include "Kestrova/UI/Onboarding/Grain.hpp"

#include "Platform/Components.hpp"

#include <mutex>
#include <random>

namespace Kestrova::UI::Grain {

namespace {

struct GrainStore {
    std::once_flag made;
    QImage image;
};

QImage make() {
    // Straight (not premultiplied) samples, copied as they are drawn.
    QImage image(kPixels, kPixels, QImage::Format_RGBA8888);
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> grey(0, 255), alpha(kLeastAlpha, kMostAlpha);
    for (int y = 0; y < kPixels; ++y) {
        // Fetched for each row, since where a row starts is the image's business.
        auto* pixel = image.scanLine(y);
        for (int x = 0; x < kPixels; ++x, pixel += 4) {
            auto level = static_cast<uchar>(grey(random));
            // One level for all three channels keeps the noise free of colour.
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = static_cast<uchar>(alpha(random));
        }
    }
    image.setDevicePixelRatio(kPixelRatio);
    return image;
}

} // namespace

const QImage& image() {
    auto& store = Platform::shared<GrainStore>();
    // Callers arriving together wait until the one image is filled.
    std::call_once(store.made, [&] { store.image = make(); });
    return store.image;
}

} // namespace Kestrova::UI::Grain
