// The captures of the settings window's pages and of the mode indicator's states, drawn by Qt on
// the simulated desktop: files at the moments the schedules name, a page name that is no page, the
// Debug pane's ten pages, the fifteen island states and the overlay within their widths, the third
// overlay area on screens of each height, no panel giving no file and no line, a second run while
// one is on its way refused, a read-only support folder told as a failure, and names that are not
// plain file names refused. Each file is kept in $KS_RENDER_DIR as capture-<file>.

#include "UITestSupport.hpp"

#include "Kestrova/Indicator/Island.hpp"
#include "Kestrova/SelfTest/IndicatorCapture.hpp"
#include "Kestrova/SelfTest/SelfTest.hpp"
#include "Kestrova/Settings/SettingsWindowController.hpp"
#include "Kestrova/Settings/UICapture.hpp"
#include "Kestrova/Support/Prefs.hpp"
#include "Platform/Files.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <variant>

namespace Kestrova::Testing {
namespace {

using Platform::milliseconds;
using Platform::seconds;
using Strings = std::vector<std::string>;
namespace Files = Platform::Files;

// A run() call only starts a capture; its steps happen while sim.runFor() moves the simulated time
// on. Files and log lines are therefore looked for after the time has been run, and the support
// folder and the placement setting are put back for the next test.
struct CaptureTest : DrawingScenario {
    // The island at the top of every display, so each state has its panel.
    CaptureTest() {
        // A picture left from an earlier test would let a check for an existing file pass without
        // any capture.
        clearPictures();
        Prefs::shared().set(Settings::indicatorPlacement, std::string("notch"));
    }
    ~CaptureTest() override {
        // The failures are lifted first, since the removal that follows works in the same folder
        // they were set for.
        sim.desktop.setFileFailures({});
        clearPictures();
        Prefs::shared().remove(Settings::indicatorPlacement);
    }
    static std::string picture(const std::string& id) { return Files::join(SelfTest::supportDir(), "ui-" + id + ".png"); }
    static void clearPictures() {
        for (auto& name : Files::list(SelfTest::supportDir()))
            if (name.starts_with("ui-")) Files::remove(Files::join(SelfTest::supportDir(), name));
    }
    // A file that is missing or cannot be read gives a null image, which is what the isNull()
    // checks rely on.
    static QImage image(const std::string& id) { return QImage(QString::fromStdString(picture(id))); }
    // Keeps every picture the run made for a person to look at.
    static void keepAll() {
        const char* folder = std::getenv("KS_RENDER_DIR");
        // Unset and empty both mean that no copies are wanted.
        if (!folder || !*folder) return;
        // Several tests make a picture of the same name, such as capture-ui-general.png, so the
        // last one wins. Without overwriting, copy_file would throw on the second.
        for (auto& name : Files::list(SelfTest::supportDir()))
            if (name.starts_with("ui-"))
                std::filesystem::copy_file(Files::join(SelfTest::supportDir(), name),
                                           std::string(folder) + "/capture-" + name,
                                           std::filesystem::copy_options::overwrite_existing);
    }
    // The match is on the start of the line: "ui capture" finds the captured, failed and refused
    // lines together, so one comparison checks their order as well.
    static Strings logged(const std::string& prefix) {
        Strings lines;
        for (auto& line : logLines())
            if (line.starts_with(prefix)) lines.push_back(line);
        return lines;
    }
};

TEST_F(CaptureTest, PagesArePhotographedAtTheirMomentsUnderTheirNames) {
    UICapture::run({"general", "vim"});
    // The first page is due at 1.2 + 0.7 = 1.9 s, so it is looked for 10 ms before and 10 ms
    // after.
    sim.runFor(milliseconds(1890));
    EXPECT_FALSE(Files::exists(picture("general")));
    sim.runFor(milliseconds(20));
    EXPECT_TRUE(Files::exists(picture("general"))) << "1.2 + 0.7 s";
    // 1910 + 1380 gives 3290 ms, again 10 ms before the second page's moment at 3.3 s.
    sim.runFor(milliseconds(1380));
    EXPECT_FALSE(Files::exists(picture("vim")));
    sim.runFor(milliseconds(20));
    EXPECT_TRUE(Files::exists(picture("vim"))) << "1.2 + 1.4 + 0.7 s";
    EXPECT_EQ(logged("ui capture"), (Strings{"ui captured general", "ui captured vim"}));
    auto window = SettingsWindowController::shared().window();
    ASSERT_TRUE(window && window->isVisible());
    // The picture has two pixels for each point of the window's frame.
    EXPECT_EQ(image("vim").size(), QSize(static_cast<int>(window->frame().size.width * 2),
                                         static_cast<int>(window->frame().size.height * 2)));
    EXPECT_NE(image("general"), image("vim")) << "each page its own picture";
    keepAll();
}

TEST_F(CaptureTest, NoNamesTakesGeneralAndANameThatIsNoPageTakesTheCurrentOne) {
    UICapture::run({});
    sim.runFor(seconds(2));
    EXPECT_TRUE(Files::exists(picture("general")));
    // The second run may start because the first, with its one page at 1.9 s, has ended within the
    // 2 s. The unknown name still gets a file of its own, showing the page before it.
    UICapture::run({"apps", "bogus"});
    sim.runFor(seconds(4));
    EXPECT_EQ(image("bogus"), image("apps")) << "no navigation for a name that is no page";
    EXPECT_EQ(logged("ui capture"), (Strings{"ui captured general", "ui captured apps", "ui captured bogus"}));
}

TEST_F(CaptureTest, TheDebugPanesListGivesOneFilePerPage) {
    Strings pages = {"general", "vim", "moves", "click", "scroll", "safari", "keyboard", "appearance", "apps", "about"};
    UICapture::run(pages);
    // At 1.4 s from page to page the tenth is due at 1.2 + 9 × 1.4 + 0.7 = 14.5 s.
    sim.runFor(seconds(15));
    for (auto& page : pages)
        EXPECT_FALSE(image(page).isNull()) << page;
    keepAll();
}

TEST_F(CaptureTest, ASecondRunWhileOneIsOnItsWayIsRefused) {
    UICapture::run({"general", "vim"});
    sim.runFor(milliseconds(10));
    UICapture::run({"apps"});
    sim.runFor(seconds(4));
    // The refusal stands first because it is logged at once, long before the first page's picture.
    // The refused names are dropped and not queued.
    EXPECT_EQ(logged("ui capture"), (Strings{"ui capture refused: a capture is still running", "ui captured general",
                                             "ui captured vim"}));
    EXPECT_FALSE(Files::exists(picture("apps")));
    UICapture::run({"apps"});
    sim.runFor(seconds(2));
    EXPECT_TRUE(Files::exists(picture("apps"))) << "once the first ended";

    IndicatorCapture::run();
    sim.runFor(seconds(1));
    IndicatorCapture::run();
    sim.runFor(seconds(22));
    EXPECT_EQ(logged("indicator capture refused"), Strings{"indicator capture refused: a capture is still running"});
    // Sixteen is the fifteen island states and the overlay.
    EXPECT_EQ(logged("indicator captured").size(), 16u) << "one run's pictures, not two";
}

TEST_F(CaptureTest, AWriteThatFailsIsToldAsAFailure) {
    sim.desktop.setFileFailures(Platform::Sim::FileFailures::unwritable({SelfTest::supportDir()}));
    // The two kinds of capture are started together and both run to their end: a running page
    // capture does not make the indicator capture refuse.
    UICapture::run({"general"});
    IndicatorCapture::run();
    sim.runFor(seconds(22));
    EXPECT_EQ(logged("ui capture"), Strings{"ui capture failed for general"});
    EXPECT_TRUE(logged("indicator captured").empty());
    // A failed write does not stop the run; each remaining picture is still tried and told on its
    // own line.
    EXPECT_EQ(logged("indicator capture failed for").size(), 16u);
    EXPECT_EQ(logged("indicator capture failed for island-insert").size(), 1u);
    EXPECT_EQ(logged("indicator capture failed for overlay-scroll").size(), 1u);
}

TEST_F(CaptureTest, NamesThatAreNotPlainFileNamesAreRefused) {
    // The length is given for the second name because a plain literal would end at the zero byte.
    UICapture::run({"a/b", std::string("x\0y", 3), "\x01z", ".hidden", "back\\slash", "ok"});
    // Names that are refused take no time in the schedule: six turns would last until 1.2 + 5 ×
    // 1.4 + 0.7 = 8.9 s, but "ok" is done within 4 s.
    sim.runFor(seconds(4));
    // Control bytes are written out as \x00 and \x01 so that they do not reach the log raw. A
    // backslash is allowed in a name and is logged unchanged.
    EXPECT_EQ(logged("ui capture"),
              (Strings{"ui capture failed for a/b (not a plain file name)",
                       "ui capture failed for x\\x00y (not a plain file name)",
                       "ui capture failed for \\x01z (not a plain file name)",
                       "ui capture failed for .hidden (not a plain file name)", "ui captured back\\slash",
                       "ui captured ok"}));
    EXPECT_TRUE(Files::exists(picture("ok")));
    // Taken as a path, "a/b" would have needed a folder named ui-a.
    EXPECT_FALSE(Files::exists(Files::join(SelfTest::supportDir(), "ui-a")));
}

TEST_F(CaptureTest, FifteenIslandStatesAndTheOverlayWithinTheirWidths) {
    IndicatorCapture::run();
    sim.runFor(milliseconds(10));
    auto geometry = logged("island geometry");
    ASSERT_EQ(geometry.size(), 1u);
    EXPECT_TRUE(geometry[0].starts_with("island geometry: notch (")) << geometry[0];
    EXPECT_NE(geometry[0].find(" screen ("), std::string::npos);
    // With the 10 ms already run this makes 1.1 s, the moment of the first state; the second must
    // not be there yet.
    sim.runFor(milliseconds(1090));
    EXPECT_TRUE(Files::exists(picture("island-insert"))) << "0.3 + 0.8 s";
    EXPECT_FALSE(Files::exists(picture("island-normal")));
    sim.runFor(seconds(21));
    for (auto& state : IndicatorCapture::states()) {
        auto shot = image("island-" + std::string(state.id));
        ASSERT_FALSE(shot.isNull()) << state.id;
        EXPECT_LE(shot.width(), 900) << state.id;
        EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 255) << "over the grey backdrop";
    }
    auto overlay = image("overlay-scroll");
    ASSERT_FALSE(overlay.isNull());
    EXPECT_EQ(overlay.width(), 1400) << "the screen's picture is wider: scaled down";
    auto panels = logged("panel island-");
    ASSERT_EQ(panels.size(), 15u);
    EXPECT_NE(panels[0].find(" frame ("), std::string::npos);
    EXPECT_NE(panels[0].find(" fitting ("), std::string::npos);
    EXPECT_EQ(logged("indicator captured").size(), 16u);
    EXPECT_FALSE(Island::shared().state().expanded) << "hidden at the end";
    keepAll();
}

TEST_F(CaptureTest, TheThirdAreaShrinksWithTheScreenAndNeverBelowNothing) {
    // The height is what the screen leaves below 760, held between 0 and 260: 1117 leaves 357 and
    // gives 260, 900 gives 140, and 700 would give -60 and so gives 0. No screen counts as no
    // height.
    const std::pair<std::optional<double>, double> rows[] = {
        {1117, 260}, {1020, 260}, {900, 140}, {760, 0}, {700, 0}, {std::nullopt, 0}};
    for (auto& [screen, height] : rows) {
        // The items come in pairs of outline and badge, one pair for each of three areas, so the
        // third area is at 4 and 5. std::get throws if that order changes.
        auto items = IndicatorCapture::overlayItems(screen);
        ASSERT_EQ(items.size(), 6u);
        auto& outline = std::get<OverlayMarks::AreaOutline>(items[4]);
        auto& badge = std::get<OverlayMarks::AreaBadge>(items[5]);
        EXPECT_EQ(outline.frame, (Rect{{120, 700}, {1220, height}})) << screen.value_or(-1);
        EXPECT_EQ(badge.frame, outline.frame);
        EXPECT_EQ(badge.number, 3);
    }
    auto items = IndicatorCapture::overlayItems(1020);
    EXPECT_TRUE(std::get<OverlayMarks::AreaOutline>(items[2]).active) << "the second area is the active one";
    EXPECT_FALSE(std::get<OverlayMarks::AreaOutline>(items[2]).pulse);
}

TEST_F(CaptureTest, WithoutAnIslandPanelNoFileAndNoLine) {
    // Replaces the placement the fixture has set, so the island has no panel to photograph. The
    // overlay does not depend on it and is still captured.
    Prefs::shared().set(Settings::indicatorPlacement, std::string("menuBar"));
    IndicatorCapture::run();
    sim.runFor(seconds(22));
    EXPECT_TRUE(logged("panel ").empty());
    EXPECT_FALSE(Files::exists(picture("island-insert")));
    EXPECT_EQ(logged("indicator captured"), Strings{"indicator captured overlay-scroll"});
}

} // namespace
} // namespace Kestrova::Testing
