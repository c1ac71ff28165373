#include "UITestSupport.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/Indicator/MenuBarIcon.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/ModeBadge.hpp"
#include "Platform/Appearance.hpp"

#include <QPainter>

#include <algorithm>

#include <QFontMetricsF>

#include <cmath>

using namespace Kestrova;
using namespace Kestrova::Testing;

namespace {

// Image pixels of a point of the glyph's design space, at the render scale.
QPoint pixelOf(double designX, double designY, double height) {
    double scale = height / 512 * UI::Render::kScale;
    return {static_cast<int>((designX - 212) * scale), static_cast<int>((designY - 256) * scale)};
}

bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) <= 2 && std::abs(actual.green() - expected.green()) <= 2 &&
           std::abs(actual.blue() - expected.blue()) <= 2 && std::abs(actual.alpha() - expected.alpha()) <= 2;
}

struct IconCase {
    std::optional<std::string> mode;
    std::string file;
    bool isTemplate;
    std::string description;
    QColor bar;      // inside the thin caret, which every bar covers
    bool wide;       // the block reaches past the caret
};

TEST(ModeBadge, LettersAndSymbolsStandAsTallAsEachOther) {
    Platform::Sim::Simulation sim;
    const char* modes[] = {"NORMAL", "INSERT", "VISUAL", "V-LINE", "SEARCH", "COMMAND", "CLICK", "SCROLL"};
    constexpr double side = 22;
    double room = UI::ModeBadge::kShadowRoom * UI::Render::kScale;
    std::vector<double> tallest;
    QImage sheet(QSize(int(std::size(modes) * (side + 8) + 8), int(side + 16)) * UI::Render::kScale,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(UI::Render::kScale);
    sheet.fill(QColor(236, 236, 236));
    QPainter painter(&sheet);
    for (size_t index = 0; index < std::size(modes); ++index) {
        auto kind = HUDKind::of(modes[index]);
        UI::ModeBadge badge(kind, side);
        auto image = UI::Render::widget(badge);
        painter.drawImage(
            QPointF(8 + index * (side + 8) - UI::ModeBadge::kShadowRoom, 8 - UI::ModeBadge::kShadowRoom),
            image);
        // The glyph's box: the white ink inside the badge, its edge left out.
        QRect box;
        int inset = 3 * int(UI::Render::kScale);
        for (int y = int(room) + inset; y < int(room + side * UI::Render::kScale) - inset; ++y)
            for (int x = int(room) + inset; x < int(room + side * UI::Render::kScale) - inset; ++x)
                if (image.pixelColor(x, y).lightness() > 235) box |= QRect(x, y, 1, 1);
        ASSERT_FALSE(box.isEmpty()) << modes[index];
        // "/" and ":" keep a punctuation mark's own proportions; letters and symbols match.
        if (std::string_view(modes[index]) == "SEARCH" || std::string_view(modes[index]) == "COMMAND")
            continue;
        tallest.push_back(std::max(box.width(), box.height()));
    }
    painter.end();
    keep(sheet, "badges");
    auto [low, high] = std::minmax_element(tallest.begin(), tallest.end());
    EXPECT_LE(*high, *low * 1.15) << "the badges' glyphs differ in size";
}

} // namespace

TEST(MenuBarIcon, SizeTemplateDescriptionAndBar) {
    Platform::Sim::Simulation sim; // the colours are resolved in a world, like every drawing
    const IconCase cases[] = {
        {std::nullopt, "none", true, "Kestrova", Qt::black, true},
        {"INSERT", "INSERT", false, "Kestrova \u2014 Insert", UI::Look::color(SystemColors::green), false},
        {"NORMAL", "NORMAL", false, "Kestrova \u2014 Normal", UI::Look::color(SystemColors::blue), true},
        {"insert", "insert", false, "Kestrova \u2014 Insert", UI::Look::color(SystemColors::gray), true},
    };
    const std::pair<double, Size> sizes[] = {{18, {20, 18}}, {22, {25, 22}}};
    for (const auto& test : cases) {
        for (auto [height, size] : sizes) {
            auto icon = MenuBarIcon::image(height, test.mode);
            EXPECT_EQ(icon.size, size);
            EXPECT_EQ(icon.isTemplate, test.isTemplate);
            EXPECT_EQ(icon.accessibilityDescription, test.description);
            auto image = UI::Render::menuBarIcon(icon);
            EXPECT_EQ(image.size(), QSize(int(size.width * 2), int(size.height * 2)));
            auto caret = image.pixelColor(pixelOf(666, 512, height));
            EXPECT_TRUE(near(caret, test.bar)) << test.file << " " << height << ": " << caret.name(QColor::HexArgb).toStdString();
            auto past = image.pixelColor(pixelOf(735, 512, height));
            EXPECT_EQ(past.alpha() > 200, test.wide) << test.file << " " << height;
            // The V stroke, at its lowest point, in the ink of the glyph.
            auto vee = image.pixelColor(pixelOf(418, 660, height));
            EXPECT_GT(vee.alpha(), 200) << test.file;
            EXPECT_LT(vee.red() + vee.green() + vee.blue(), 30) << test.file;
            keep(image, "menubar-icon-" + test.file + "-" + std::to_string(int(height)));
        }
    }
}

TEST(MenuBarIcon, DrawsNothingWithoutAContext) {
    struct NoContext final : MenuBarIcon::Canvas {
        int drawn = 0;
        bool hasContext() const override { return false; }
        void transform(double, Platform::Point) override { ++drawn; }
        void strokePolyline(const std::vector<Platform::Point>&, double, Color) override { ++drawn; }
        void fillRoundedRect(Platform::Rect, double, Color) override { ++drawn; }
    } canvas;
    EXPECT_FALSE(MenuBarIcon::image(18, "NORMAL").draw(canvas, {{0, 0}, {20, 18}}));
    EXPECT_EQ(canvas.drawn, 0);
}

TEST(ModeBadge, ColourSymbolOrLetterAndShadow) {
    Platform::Sim::Simulation sim;
    struct BadgeCase {
        std::string mode;
        bool symbol;
    };
    const BadgeCase cases[] = {{"NORMAL", false}, {"CLICK", true}, {"SCROLL", true}};
    constexpr double side = 44;
    for (const auto& test : cases) {
        auto kind = HUDKind::of(test.mode);
        ASSERT_EQ(kind.symbol.has_value(), test.symbol);
        if (kind.symbol) {
            ASSERT_TRUE(UI::Look::Symbols::glyph(*kind.symbol));
            EXPECT_TRUE(QFontMetricsF(UI::Look::Symbols::font(22)).inFont(UI::Look::Symbols::glyph(*kind.symbol)->at(0)))
                << *kind.symbol;
        }
        UI::ModeBadge badge(kind, side);
        auto image = UI::Render::widget(badge);
        keep(image, "badge-" + test.mode);
        double room = UI::ModeBadge::kShadowRoom * UI::Render::kScale;
        // Near the lower edge the fill is the kind's own colour.
        auto fill = image.pixelColor(int(room + side), int(room + side * 2 - 8));
        auto expected = UI::Look::color(kind.color);
        EXPECT_LT(std::abs(fill.hue() - expected.hue()), 8) << test.mode;
        // White content in the middle of the badge.
        int white = 0;
        for (int y = int(room + side / 2); y < int(room + side * 1.5); ++y)
            for (int x = int(room + side / 2); x < int(room + side * 1.5); ++x)
                if (image.pixelColor(x, y).lightness() > 240) ++white;
        EXPECT_GT(white, 40) << test.mode;
        // The shadow tints just below the badge and is gone at the image's edge.
        EXPECT_GT(image.pixelColor(int(room + side), int(room + side * 2 + 3)).alpha(), 0) << test.mode;
        EXPECT_EQ(image.pixelColor(int(room + side), image.height() - 1).alpha(), 0) << test.mode;
    }
    // A symbol the table does not know draws nothing.
    EXPECT_FALSE(UI::Look::Symbols::glyph("no.such.symbol"));
}

// The image is drawn each time it is rendered, in the inks of the appearance at that moment: the
// settings window's glyph row in the dark appearance shows a light V.
TEST(MenuBarIcon, TheInksAreTheAppearancesWhenDrawn) {
    Platform::Sim::Simulation sim;
    auto icon = MenuBarIcon::image(22, "NORMAL");
    auto light = UI::Render::menuBarIcon(icon).pixelColor(pixelOf(418, 660, 22));
    Platform::Appearance::change(Platform::Appearance::Mode::Dark);
    auto dark = UI::Render::menuBarIcon(icon).pixelColor(pixelOf(418, 660, 22));
    EXPECT_LT(light.lightness(), 30);
    EXPECT_GT(dark.lightness(), 220);
    EXPECT_GT(dark.alpha(), 200);
}
