// The shared look's pieces on their own: the symbols' glyphs in the icon font, the fonts the text
// styles resolve to, the colours as the appearance has them, and the continuous shapes and shadows
// checked on their pixels.

#include "UITestSupport.hpp"

#include "Kestrova/Settings/Pane.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/PaneParts.hpp"
#include "Platform/Appearance.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

namespace Look = UI::Look;

// Shapes are drawn at one pixel per unit, so the pixel coordinates in these tests are the same
// numbers as the path's own.
struct StyleKitTest : DrawingScenario {
    // Fills `path` in black on a clear image of `size`, unscaled.
    static QImage fill(const QPainterPath& path, QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it must be cleared before anything is
        // blended onto it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, Qt::black);
        return image;
    }
    // With opaque black on a clear ground, alpha is the share of the pixel the path covers: 255 is
    // wholly inside, 0 wholly outside, and values between lie on an antialiased edge.
    static int alpha(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }
};

// The symbols the settings frame, its panes and the first-run windows draw.
constexpr const char* kFrameSymbols[] = {"apple.logo",
                                         "applelogo",
                                         "archivebox",
                                         "arrow.clockwise.circle.fill",
                                         "arrow.counterclockwise",
                                         "arrow.down",
                                         "arrow.left",
                                         "arrow.right",
                                         "arrow.up",
                                         "arrow.up.and.down",
                                         "arrow.up.and.down.text.horizontal",
                                         "arrowshape.turn.up.left",
                                         "arrowshape.turn.up.right",
                                         "battery.75percent",
                                         "checkmark.circle.fill",
                                         "checkmark.seal.fill",
                                         "chevron.left",
                                         "chevron.right",
                                         "chevron.right.2",
                                         "circle",
                                         "cursorarrow.click.2",
                                         "display",
                                         "dock.rectangle",
                                         "exclamationmark.circle.fill",
                                         "exclamationmark.triangle.fill",
                                         "folder",
                                         "gearshape.fill",
                                         "hand.draw",
                                         "hare",
                                         "info.circle.fill",
                                         "keyboard",
                                         "keyboard.fill",
                                         "ladybug.fill",
                                         "laptopcomputer",
                                         "list.bullet",
                                         "list.bullet.rectangle.fill",
                                         "lock.shield.fill",
                                         "magnifyingglass",
                                         "menubar.rectangle",
                                         "paintpalette.fill",
                                         "rectangle.topthird.inset.filled",
                                         "safari.fill",
                                         "sparkle",
                                         "sparkles",
                                         "square.and.arrow.up",
                                         "square.and.pencil",
                                         "square.grid.2x2.fill",
                                         "sun.max",
                                         "tortoise",
                                         "trash",
                                         "tray",
                                         "wifi",
                                         "xmark",
                                         "xmark.circle.fill"};

TEST_F(StyleKitTest, EverySymbolIsAGlyphOfTheIconFont) {
    QFontMetricsF metrics(Look::Symbols::font(20));
    EXPECT_EQ(QFontInfo(Look::Symbols::font(20)).family(), "Material Icons");
    auto names = Look::Symbols::names();
    // A set drops repeats, so the two sizes agree only when no name occurs twice.
    EXPECT_EQ(std::set(names.begin(), names.end()).size(), names.size()) << "a name is listed twice";
    for (auto name : names) {
        auto glyph = Look::Symbols::glyph(name);
        // Stops the test here on a missing glyph, because the next line dereferences it.
        ASSERT_TRUE(glyph) << name;
        // Looked up as a whole code point, since one beyond the basic plane takes two QChars and a
        // single QChar would be half a surrogate pair. Only the first code point is checked.
        EXPECT_TRUE(metrics.inFontUcs4(glyph->toUcs4().front())) << name;
    }
    // This list is kept apart from names(), so a symbol dropped from the table still fails here
    // although the loop above no longer visits it.
    for (auto* name : kFrameSymbols)
        EXPECT_TRUE(Look::Symbols::glyph(name)) << name;
    EXPECT_FALSE(Look::Symbols::glyph("no.such.symbol"));

    // Each named, for a person to check the glyph stands for the name.
    constexpr int columns = 3, cellWidth = 300, cellHeight = 34;
    // Rounds up so that a part-filled last row gets its space: 7 names in 3 columns give (7 + 2) /
    // 3 = 3 rows.
    int rows = static_cast<int>((names.size() + columns - 1) / columns);
    QImage sheet(columns * cellWidth * 2, rows * cellHeight * 2, QImage::Format_ARGB32_Premultiplied);
    // The image has twice the pixels each way, and this ratio lets the painting below stay in
    // points: 900 points across fill 1800 pixels.
    sheet.setDevicePixelRatio(2);
    sheet.fill(Look::ink(UI::Ink::window));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t index = 0; index < names.size(); ++index) {
        // Fills row by row: index 4 falls in column 1 of row 1, at (310, 34).
        QPointF at((index % columns) * cellWidth + 10, (index / columns) * cellHeight);
        painter.setPen(Look::ink(UI::Ink::primary, 0.85));
        painter.setFont(Look::Symbols::font(20));
        painter.drawText(QRectF(at, QSizeF(28, cellHeight)), Qt::AlignCenter,
                         *Look::Symbols::glyph(names[index]));
        painter.setFont(Look::font(UI::TextStyle::callout));
        // The name starts 36 past the symbol's left edge and ends at the cell's: 10 + 36 + 254 =
        // 300, so long names don't run into the next column.
        painter.drawText(QRectF(at + QPointF(36, 0), QSizeF(cellWidth - 46, cellHeight)), Qt::AlignVCenter,
                         Look::text(names[index]));
    }
    painter.end();
    keep(sheet, "style-symbols");
}

TEST_F(StyleKitTest, TextStylesAndFontsResolveToTheSystemsSizesAndFamilies) {
    EXPECT_EQ(Look::textStyle(UI::TextStyle::subheadline).size, 11);
    EXPECT_EQ(Look::textStyle(UI::TextStyle::caption2).size, 10);
    EXPECT_EQ(Look::textStyle(UI::TextStyle::headline).weight, FontWeight::Bold);
    // QFontInfo reports the font really matched, not the one asked for, so a family that isn't
    // installed shows up here as its substitute.
    EXPECT_EQ(QFontInfo(Look::font(UI::TextStyle::body, std::nullopt, FontDesign::Monospaced)).family(),
              "DejaVu Sans Mono");
    EXPECT_EQ(QFontInfo(Look::font(UI::TextStyle::body)).family(), "Inter");
}

TEST_F(StyleKitTest, InksFollowTheAppearanceAndTheAccent) {
    // The expectations up to the change of mode rest on the scenario starting in the light look
    // with blue as its accent.
    EXPECT_EQ(Look::ink(UI::Ink::primary, 0.08), Look::color(SystemColors::label, 0.08));
    EXPECT_EQ(Look::ink(UI::Ink::window), Look::color(SystemColors::windowBackground));
    EXPECT_EQ(Look::ink(UI::Ink::accent), Look::color(SystemColors::blue));
    EXPECT_EQ(Look::system(SystemColors::orange), Look::color(SystemColors::orange));

    int notices = 0;
    // The observer counts through a reference to a local, so it has to be removed before this test
    // returns.
    auto token = Platform::NotificationCenter::shared().addObserver(
        Platform::Notifications::appearanceChanged, [&](const Platform::Notification&) { ++notices; });
    Platform::Appearance::change(Platform::Appearance::Mode::Dark, Platform::AccentColor{1, 0.2, 0.6});
    // The change only queues its notice. The count stays 0 until the simulated main queue runs,
    // which the next line makes it do.
    EXPECT_EQ(notices, 0) << "the notice comes on the main queue";
    sim.runFor(Platform::milliseconds(1));
    EXPECT_EQ(notices, 1);
    Platform::NotificationCenter::shared().removeObserver(token);

    // The same calls as before the change now give the dark values, so a colour kept from an
    // earlier call would be out of date.
    EXPECT_EQ(Look::ink(UI::Ink::primary, 0.5), Look::color(SystemColors::Dark::label, 0.5));
    EXPECT_EQ(Look::ink(UI::Ink::window), Look::color(SystemColors::Dark::windowBackground));
    EXPECT_EQ(Look::ink(UI::Ink::secondary), Look::color(SystemColors::Dark::secondaryLabel));
    // The accent is the very colour handed to the change, with no dark variant put in its place.
    EXPECT_EQ(Look::ink(UI::Ink::accent), QColor::fromRgbF(1, 0.2f, 0.6f));
    EXPECT_EQ(Look::system(SystemColors::orange), Look::color(SystemColors::Dark::orange));
    // A colour that is not one of the system's has no dark counterpart and comes back as it was
    // given.
    EXPECT_EQ(Look::system(SystemColors::rgb(1, 2, 3)), Look::color(SystemColors::rgb(1, 2, 3)));
}

TEST_F(StyleKitTest, ContinuousCornersAreSymmetricCapsulesAtHalfTheSideAndNoCircularArcs) {
    QSize size(200, 100);
    QRectF rect(0, 0, 200, 100);
    auto corner = fill(Look::continuousRect(rect, 20), size);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Each pixel is held against its mirror image, x = 0 against x = 199. The 2 levels of
            // slack allow for rounding in the antialiasing, and ASSERT ends the test at the first
            // bad pixel instead of reporting thousands.
            ASSERT_NEAR(alpha(corner, x, y), alpha(corner, size.width() - 1 - x, y), 2) << x << "," << y;
            ASSERT_NEAR(alpha(corner, x, y), alpha(corner, x, size.height() - 1 - y), 2) << x << "," << y;
        }
    // A circular corner of radius 20 meets the top edge at x = 20; the continuous one bends later
    // and gentler, so the edge is not yet whole a few points past it, and its apex sits further in.
    QPainterPath circular;
    circular.addRoundedRect(rect, 20, 20);
    auto arc = fill(circular, size);
    EXPECT_EQ(alpha(arc, 24, 0), 255);
    // At x = 24 the circular arc is already over and its pixel full, while the continuous curve
    // still leaves part of the same pixel bare. By x = 40, twice the radius, its edge is straight
    // too.
    EXPECT_LT(alpha(corner, 24, 0), 200);
    EXPECT_EQ(alpha(corner, 40, 0), 255);
    EXPECT_EQ(alpha(corner, 100, 50), 255);

    // At half the height (or more) it is a capsule: round ends, no straight side.
    for (double radius : {50.0, 80.0}) {
        // Half the height is 50, so 80 asks for more than fits and must give the same capsule as
        // 50 does.
        auto capsule = fill(Look::continuousRect(rect, radius), size);
        EXPECT_GT(alpha(capsule, 0, 50), 100) << radius;
        // A round end of radius 50 has its edge about 4 in from the left at y = 30, so the first
        // column is bare there and filled only around the middle.
        EXPECT_EQ(alpha(capsule, 0, 30), 0) << radius;
        EXPECT_EQ(alpha(capsule, 50, 0), 255) << radius;
        // At x = 20 the round end's top lies near y = 10, which leaves y = 3 well outside.
        EXPECT_LT(alpha(capsule, 20, 3), 50) << radius;
    }
    // No radius at all is the plain rectangle; a non-finite one draws no less.
    EXPECT_EQ(alpha(fill(Look::continuousRect(rect, 0), size), 0, 0), 255);
    EXPECT_EQ(alpha(fill(Look::continuousRect(rect, std::nan("")), size), 0, 0), 255);
}

TEST_F(StyleKitTest, GradientsStrokesAndShadowsLieWhereTheyBelong) {
    QRectF rect(20, 20, 60, 60);
    auto tint = Look::color(SystemColors::blue);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        auto shape = Look::continuousRect(rect, 15);
        auto shadow = QColor(0, 0, 0, 128);
        // The shadow goes down first so that the opaque shape covers the part beneath it and only
        // the spill outside shows.
        Look::paintShadow(painter, shape, shadow, 8, 2);
        painter.fillPath(shape, Look::standardGradient(tint, rect));
    }
    // Both samples lie just inside the shape, which spans 20 to 80, so they read the two ends of
    // the gradient: lighter at the top, close to the tint itself at the bottom.
    QColor top = image.pixelColor(50, 21), bottom = image.pixelColor(50, 78);
    EXPECT_GT(top.lightness(), bottom.lightness());
    EXPECT_NEAR(bottom.blue(), tint.blue(), 6);
    // The shadow reaches out, thins with distance, and lies heavier below than above.
    EXPECT_GT(qAlpha(image.pixel(50, 84)), qAlpha(image.pixel(50, 88)));
    EXPECT_GT(qAlpha(image.pixel(50, 84)), 0);
    // Rows 82 and 17 are equally far from the shape, their centres 2.5 outside its bottom and top
    // edges, so the difference comes from the shadow's downward shift alone.
    EXPECT_GT(qAlpha(image.pixel(50, 82)), qAlpha(image.pixel(50, 17)));
    EXPECT_EQ(qAlpha(image.pixel(50, 97)), 0);

    QImage ring(100, 100, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        Look::strokeInside(painter, rect, 15, Qt::black, 2);
    }
    EXPECT_EQ(qAlpha(ring.pixel(50, 19)), 0) << "nothing outside the shape";
    // A 2-wide line kept inside covers rows 20 and 21. Centred on the edge it would spill onto row
    // 19, which has to stay clear.
    EXPECT_GT(qAlpha(ring.pixel(50, 20)), 200);
    EXPECT_EQ(qAlpha(ring.pixel(50, 50)), 0);
}

TEST_F(StyleKitTest, PaneIconsStandTheirSymbolsOnTheirTintsGradient) {
    constexpr double sizes[] = {22, 24, 64};
    auto& panes = allPanes();
    // One column for each pane and one row for each size. A cell of 80 holds the largest icon, 64,
    // with 8 on either side.
    QImage sheet(static_cast<int>(panes.size()) * 80 * 2, 3 * 80 * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(Look::ink(UI::Ink::window));
    QPainter painter(&sheet);
    for (size_t index = 0; index < panes.size(); ++index)
        for (int row = 0; row < 3; ++row)
            UI::PaneIcon::paint(painter, panes[index],
                                QRectF(index * 80 + 8, row * 80 + 8, sizes[row], sizes[row]));
    painter.end();
    keep(sheet, "pane-icons");

    for (auto pane : panes) {
        QImage tile(64, 64, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter tilePainter(&tile);
        UI::PaneIcon::paint(tilePainter, pane, QRectF(0, 0, 64, 64));
        // Painting has to be finished before the pixels are read back.
        tilePainter.end();
        auto tint = Look::system(Kestrova::tint(pane));
        // Low and near the left edge, clear of the symbol, where the gradient has almost reached
        // the tint. The slack of 12 covers the little that remains.
        QColor bottom = tile.pixelColor(4, 58);
        EXPECT_NEAR(bottom.red(), tint.red(), 12) << rawValue(pane);
        EXPECT_NEAR(bottom.green(), tint.green(), 12) << rawValue(pane);
        EXPECT_NEAR(bottom.blue(), tint.blue(), 12) << rawValue(pane);
        EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0) << "a rounded corner";
        int white = 0;
        // Counts near-white pixels in the middle 32 × 32. The limit of 245 leaves out edge pixels
        // blended with the tint, and asking for just over 20 of 1024 lets thin symbols pass.
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
                if (tile.pixelColor(x, y).lightness() > 245) ++white;
        EXPECT_GT(white, 20) << rawValue(pane) << ": the symbol in white";
    }
}

} // namespace
} // namespace Kestrova::Testing
