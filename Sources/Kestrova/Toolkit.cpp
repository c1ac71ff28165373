/*
 * Holds the one toolkit the program measures text and makes island surfaces with, starting from an
 * estimating one until another is installed.
 */
#include "Kestrova/Toolkit.hpp"

#include "Kestrova/Unicode.hpp"
#include "Platform/Components.hpp"

namespace Kestrova {

namespace {

// Measures by a fixed advance per character, so that sizes stay plausible where nothing draws.
class EstimatingToolkit final : public Toolkit {
  public:
    double textWidth(std::string_view text, const Font& font) override {
        // Ten characters at size 20 measure 120 in a monospaced design and 110 in others.
        double advance = font.design == FontDesign::Monospaced ? 0.6 : 0.55;
        return static_cast<double>(Unicode::codePoints(text).size()) * advance * font.size;
    }
    // Callers have to cope with a null surface while this toolkit is installed.
    std::unique_ptr<PanelSurface> islandSurface(std::shared_ptr<IslandModel>, Size) override { return nullptr; }
};

struct InstalledToolkit {
    std::shared_ptr<Toolkit> toolkit = std::make_shared<EstimatingToolkit>();
};

} // namespace

Toolkit& Toolkit::current() {
    return *Platform::shared<InstalledToolkit>().toolkit;
}

// Null brings the estimating toolkit back. A reference from current() should not be held across
// this call, since the replaced toolkit may be destroyed here.
void Toolkit::install(std::shared_ptr<Toolkit> toolkit) {
    Platform::shared<InstalledToolkit>().toolkit = toolkit ? std::move(toolkit) : std::make_shared<EstimatingToolkit>();
}

} // namespace Kestrova
