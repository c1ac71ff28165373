// The shared controls drawn in both looks: their sizes, insets and dimming, checked on the pixels
// where a fault would show, and saved for a person to look at.

#include "UITestSupport.hpp"

#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::GlassLook;

struct GlassTest : DrawingScenario {
    void runOn(const std::string& version) { sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version}); }
    static std::string lookName(GlassLook look) { return look == GlassLook::Glass ? "26" : "15"; }
};

TEST_F(GlassTest, TheLookIsTheRunningSystemsAtTheMomentAControlBuilds) {
    for (auto [version, look] : {std::pair{"15.4", GlassLook::Material}, std::pair{"26.0", GlassLook::Glass},
                                 std::pair{"25.9.9", GlassLook::Material}, std::pair{"27", GlassLook::Glass}}) {
        runOn(version);
        EXPECT_EQ(UI::currentLook(), look) << version;
    }
}

TEST_F(GlassTest, KeyCapIsAtLeast22SquareAndWidensByItsTextPlus14) {
    for (auto version : {"15.4", "26.0"}) {
        runOn(version);
        UI::KeyCap empty("");
        EXPECT_EQ(empty.exactSize(), QSizeF(22, 22));
        UI::KeyCap chord("⌃⌥⌘ Space");
        QFontMetricsF metrics(UI::Look::font({11.5, FontWeight::Semibold, FontDesign::Monospaced}));
        EXPECT_DOUBLE_EQ(chord.exactSize().width(), metrics.horizontalAdvance(UI::Look::text("⌃⌥⌘ Space")) + 14);
        auto image = UI::Render::widget(chord);
        // The cap's body is painted across its whole width, corners left clear by the 6 pt radius.
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, 2)), 0);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        keep(image, "glass-keycap-" + lookName(UI::currentLook()));
        keep(UI::Render::widget(empty), "glass-keycap-empty-" + lookName(UI::currentLook()));
    }
}

TEST_F(GlassTest, GlassTintAndInteractivityShowOnlyInTheGlassLook) {
    auto paint = [](GlassLook look, std::optional<QColor> tint, UI::Interactive interactive) {
        QImage image(80, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        UI::paintGlass(painter, QRectF(0, 0, 80, 30), 15, look, tint, interactive, true);
        return image;
    };
    EXPECT_EQ(paint(GlassLook::Material, QColor(Qt::red), UI::Interactive::Yes),
              paint(GlassLook::Material, std::nullopt, UI::Interactive::No));
    EXPECT_NE(paint(GlassLook::Glass, QColor(Qt::red), UI::Interactive::Yes),
              paint(GlassLook::Glass, std::nullopt, UI::Interactive::No));
    for (auto look : {GlassLook::Glass, GlassLook::Material})
        keep(paint(look, QColor(10, 132, 255), UI::Interactive::Yes), "glass-capsule-" + lookName(look));
}

TEST_F(GlassTest, LabelChipDimsTheTypedPrefixAndInsetsByAThirdOfItsSize) {
    LabelStyle style{"#FFFFFF", "#1E6FD9", "#FFFFFF", 0.6, 4, 0.95};
    struct Case {
        std::string text;
        int typed;
        std::vector<double> opacities;
    };
    const Case cases[] = {
        {"as", 0, {1, 1}},
        {"as", 1, {0.45, 1}},
        {"as", 2, {0.45, 0.45}},
        {"as", 5, {0.45, 0.45}},
        {"e\u0301f", 1, {0.45, 1}}, // by character, not by code point
    };
    for (auto& row : cases) {
        UI::LabelChip chip(row.text, style, 11, row.typed);
        EXPECT_EQ(chip.characterOpacities(), row.opacities) << row.text << " " << row.typed;
    }
    UI::LabelChip chip("as", style, 11, 1);
    EXPECT_DOUBLE_EQ(chip.horizontalInset(), 3.96);
    keep(UI::Render::widget(chip), "glass-labelchip");
    UI::GrantedBadge granted(true), missing(false);
    keep(UI::Render::widget(granted), "glass-granted");
    keep(UI::Render::widget(missing), "glass-notgranted");
}

} // namespace
} // namespace Kestrova::Testing
