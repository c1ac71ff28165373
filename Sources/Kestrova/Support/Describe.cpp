/*
 * Writes numbers, sizes, points and rectangles as text; the geometry forms are all put together
 * from the one for a single number.
 */
#include "Kestrova/Support/Describe.hpp"

#include <charconv>
#include <cmath>

namespace Kestrova {

std::string describe(double value) {
    // Handled first, since "inf" and "nan" may hold neither a point nor an "e" and would gain ".0"
    // below.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same value.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // Shortest form, but always with a fractional part: 185 reads "185.0", 1e+20 "1e+20" stays.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string describe(Platform::Size size) {
    return "(" + describe(size.width) + ", " + describe(size.height) + ")";
}

std::string describe(Platform::Point point) {
    return "(" + describe(point.x) + ", " + describe(point.y) + ")";
}

std::string describe(Platform::Rect rect) {
    return "(" + describe(rect.origin.x) + ", " + describe(rect.origin.y) + ", " + describe(rect.size.width) + ", " +
           describe(rect.size.height) + ")";
}

} // namespace Kestrova
