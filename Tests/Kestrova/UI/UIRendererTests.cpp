// The offscreen renderer's settings pages: one PNG per page named, at 720 × 1100 points drawn at
// twice that, and nothing for names that match no page.

#include "UITestSupport.hpp"

#include "Kestrova/Settings/UIRenderer.hpp"
#include "Platform/Files.hpp"

#include <QImage>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

struct UIRendererTest : DrawingScenario {};

TEST_F(UIRendererTest, DrawsTheNamedPagesAndIgnoresOtherNames) {
    UIRenderer::render("/Volumes/Pages/out", {"vim", "apps", "appearance", "window-of-nothing", "debug"});
    auto folder = Platform::Files::join(sim.desktop.systemRoot(), "Volumes/Pages/out");
    for (auto* page : {"vim", "apps", "appearance"}) {
        QImage image(QString::fromStdString(Platform::Files::join(folder, std::string(page) + ".png")));
        EXPECT_EQ(image.size(), QSize(1440, 2200)) << page;
    }
    for (auto* absent : {"general", "moves", "click", "scroll", "keyboard", "debug", "window-of-nothing"})
        EXPECT_FALSE(Platform::Files::exists("/Volumes/Pages/out/" + std::string(absent) + ".png")) << absent;

    UIRenderer::render("/Volumes/Pages/all", {});
    for (auto* page :
         {"general", "vim", "moves", "click", "scroll", "safari", "keyboard", "appearance", "apps", "about"})
        EXPECT_TRUE(Platform::Files::exists("/Volumes/Pages/all/" + std::string(page) + ".png")) << page;
}

} // namespace
} // namespace Kestrova::Testing
