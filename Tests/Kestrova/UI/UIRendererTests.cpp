// The offscreen renderer: every settings page at 720 × 1100 points (the Debug page 2900 high), a
// whole window at 960 × 700 and the indicator previews 600 wide with 138 points a scene, each drawn
// at twice that; only the shots named when names are given, compared exactly; nothing on screen or
// on the desktop; a second render replacing the first; a change during a shot's wait drawn at its
// end, animations being off. The built program does the same from the command line. The pictures
// are kept in $KS_RENDER_DIR as render-<name>.png.

#include "UITestSupport.hpp"

#include "Kestrova/Settings/UIRenderer.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/UI/Animation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Dispatch.hpp"
#include "Platform/Files.hpp"
#include "Platform/Process.hpp"

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace Kestrova::Testing {
namespace {

using Strings = std::vector<std::string>;

struct UIRendererTest : DrawingScenario {
    std::string real(const std::string& folder) { return Platform::Files::join(sim.desktop.systemRoot(), folder); }
    QSize size(const std::string& folder, const std::string& name) {
        return QImage(QString::fromStdString(Platform::Files::join(real(folder), name + ".png"))).size();
    }
    Strings files(const std::string& folder) {
        auto names = Platform::Files::list(folder);
        std::sort(names.begin(), names.end());
        return names;
    }
};

const Strings kAll = {"about.png",         "appearance.png",      "apps.png",   "click.png",
                      "debug.png",         "general.png",         "indicator-auto.png", "indicator-menuBar.png",
                      "indicator-notch.png", "keyboard.png",      "moves.png",  "safari.png",
                      "scroll.png",        "vim.png",             "window.png"};

TEST_F(UIRendererTest, EveryShotAtTwiceItsSizeAndNothingOnTheDesktop) {
    auto published = sim.desktop.ownWindows().size();
    UIRenderer::render("/Volumes/Pages/all", {});
    EXPECT_EQ(files("/Volumes/Pages/all"), kAll);
    for (auto* page : {"general", "vim", "moves", "click", "scroll", "safari", "keyboard", "appearance", "apps", "about"})
        EXPECT_EQ(size("/Volumes/Pages/all", page), QSize(1440, 2200)) << page;
    EXPECT_EQ(size("/Volumes/Pages/all", "debug"), QSize(1440, 5800));
    EXPECT_EQ(size("/Volumes/Pages/all", "window"), QSize(1920, 1400));
    EXPECT_EQ(size("/Volumes/Pages/all", "indicator-auto"), QSize(1200, 584));
    EXPECT_EQ(size("/Volumes/Pages/all", "indicator-notch"), QSize(1200, 308));
    EXPECT_EQ(size("/Volumes/Pages/all", "indicator-menuBar"), QSize(1200, 308));
    EXPECT_EQ(sim.desktop.ownWindows().size(), published) << "no shot is published to the desktop";
    for (auto* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible() && !widget->testAttribute(Qt::WA_DontShowOnScreen))
            << widget->metaObject()->className();
    if (const char* folder = std::getenv("KS_RENDER_DIR"); folder && *folder)
        for (auto& name : kAll)
            std::filesystem::copy_file(Platform::Files::join(real("/Volumes/Pages/all"), name),
                                       std::string(folder) + "/render-" + name,
                                       std::filesystem::copy_options::overwrite_existing);

    // The second render into the same folder replaces each picture.
    auto first = std::filesystem::last_write_time(Platform::Files::join(real("/Volumes/Pages/all"), "window.png"));
    sim.runFor(Platform::seconds(2));
    UIRenderer::render("/Volumes/Pages/all", {"window"});
    EXPECT_GT(std::filesystem::last_write_time(Platform::Files::join(real("/Volumes/Pages/all"), "window.png")), first);
}

TEST_F(UIRendererTest, OnlyTheNamedShotsComparedExactly) {
    UIRenderer::render("/Volumes/Pages/some", {"debug", "indicator"});
    EXPECT_EQ(files("/Volumes/Pages/some"),
              (Strings{"debug.png", "indicator-auto.png", "indicator-menuBar.png", "indicator-notch.png"}));
    UIRenderer::render("/Volumes/Pages/cased", {"Window", "indicators", "GENERAL", "window-of-nothing"});
    EXPECT_TRUE(files("/Volumes/Pages/cased").empty()) << "the folder is made, and nothing matches";
    EXPECT_TRUE(Platform::Files::exists("/Volumes/Pages/cased"));
}

// The Keyboard pane's rows take 0.35 s to come. A Hyper key chosen 0.1 s before the picture is
// drawn shows them whole, as a page opened with it does; animations are on again afterwards.
TEST_F(UIRendererTest, AChangeDuringTheWaitIsDrawnAtItsEnd) {
    Prefs::shared(); // its defaults registered
    auto& defaults = Platform::Defaults::standard();
    defaults.set("hyperKey", "capsLock");
    UIRenderer::render("/Volumes/Pages/chosen", {"keyboard"});
    defaults.set("hyperKey", "none");
    UIRenderer::render("/Volumes/Pages/none", {"keyboard"});
    auto late = Platform::Queue::main()->asyncAfter(Platform::milliseconds(500),
                                                    [&] { defaults.set("hyperKey", "capsLock"); });
    UIRenderer::render("/Volumes/Pages/late", {"keyboard"});
    auto picture = [&](const std::string& folder) {
        return QImage(QString::fromStdString(Platform::Files::join(real(folder), "keyboard.png")));
    };
    ASSERT_FALSE(picture("/Volumes/Pages/late").isNull());
    EXPECT_TRUE(picture("/Volumes/Pages/none") != picture("/Volumes/Pages/chosen"));
    EXPECT_TRUE(picture("/Volumes/Pages/late") == picture("/Volumes/Pages/chosen")) << "the rows stand whole";
    EXPECT_FALSE(UI::AnimationsOff::active());
    keep(picture("/Volumes/Pages/late"), "render-keyboard-chosen-late");
}

} // namespace
} // namespace Kestrova::Testing
