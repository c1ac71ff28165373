// The label-theme tiles: the look each theme's samples take (the custom one with its own radius
// and opacity), the border and tint of the selected tile by pixel in both looks, the selection as
// assistive tools read it, and the click. Each tile is kept for a person to look at.

#include "PaneTestSupport.hpp"

#include "Kestrova/Support/LabelStyle.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/ThemeTile.hpp"

#include <QAccessible>
#include <QLabel>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Kestrova::Testing {
namespace {

using UI::ThemeTile;

struct ThemeTileTest : PaneScenario {
    void runOn(const std::string& version) { sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version}); }
    static std::unique_ptr<ThemeTile> tile(const std::string& id, bool selected,
                                           std::function<void()> action = {}) {
        auto made = std::make_unique<ThemeTile>(id, id, selected, std::move(action));
        made->resize(150, made->sizeHint().height());
        made->show();
        return made;
    }
};

TEST_F(ThemeTileTest, EachThemesSamplesTakeItsLook) {
    defaults().set("labelRadius", 11);
    defaults().set("labelOpacity", 0.45);
    defaults().set("labelTextColor", "#102030");
    defaults().set("labelBackgroundColor", "#405060");
    defaults().set("labelBorderColor", "#708090");
    struct Row {
        std::string id;
        LabelStyle style;
    };
    const Row rows[] = {
        {"original", LabelStyle::resolve("original", Prefs::shared())},
        {"dark", LabelStyle::resolve("dark", Prefs::shared())},
        {"light", LabelStyle::resolve("light", Prefs::shared())},
        // Only the colours are the user's: the tile keeps the custom theme's shipped radius and opacity.
        {"custom", {"#102030", "#405060", "#708090", 0.55, 4, 0.97}},
        {"neon", LabelStyle::resolve("neon", Prefs::shared())},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ThemeTile::style(row.id), row.style) << row.id;
        auto made = tile(row.id, false);
        ASSERT_EQ(made->chips().size(), 2u);
        for (auto* chip : made->chips())
            EXPECT_EQ(chip->style(), row.style) << row.id;
        EXPECT_EQ(made->chips()[0]->characterOpacities().size(), 2u);
        EXPECT_LT(made->chips()[0]->characterOpacities()[0], 1) << "one character of SA is typed";
        EXPECT_EQ(made->chips()[1]->characterOpacities(), (std::vector<double>{1, 1}));
    }
    EXPECT_NE(ThemeTile::style("dark"), ThemeTile::style("light"));
}

TEST_F(ThemeTileTest, TheCustomTileRedrawsOnEveryWriteOfItsColours) {
    auto custom = tile("custom", true);
    auto before = UI::Render::widget(*custom);
    for (auto key : {"labelTextColor", "labelBackgroundColor", "labelBorderColor"}) {
        defaults().set(key, "#3355FF");
        settle();
        auto after = UI::Render::widget(*custom);
        EXPECT_NE(after, before) << key;
        before = after;
    }
    EXPECT_EQ(custom->style(), (LabelStyle{"#3355FF", "#3355FF", "#3355FF", 0.55, 4, 0.97}));
}

// The border: the accent 2 points wide inside the edge, on the selected tile only; the tint from
// 26 on, inside the tile beside the sample.
TEST_F(ThemeTileTest, OnlyTheSelectedTileHasTheBorderAndFrom26TheTint) {
    auto accent = UI::Look::ink(UI::Ink::accent);
    for (auto [version, face] : {std::pair{"15.4", "15"}, std::pair{"26.0", "26"}}) {
        runOn(version);
        bool glass = std::string(face) == "26";
        for (auto* id : {"original", "dark", "light", "custom"}) {
            auto on = tile(id, true), off = tile(id, false);
            auto selected = UI::Render::widget(*on), plain = UI::Render::widget(*off);
            keep(selected, std::string("theme-tile-") + id + "-selected-" + face);
            keep(plain, std::string("theme-tile-") + id + "-plain-" + face);
            // On the middle of the left edge, 1 point in: within the border.
            QPoint edge(2, selected.height() / 2);
            auto border = selected.pixelColor(edge);
            EXPECT_LT(std::abs(border.hue() - accent.hue()), 10) << face << " " << id;
            EXPECT_GT(border.alpha(), 200) << face << " " << id;
            EXPECT_NE(plain.pixelColor(edge).rgba(), border.rgba()) << face << " " << id;
            // Within the tile, left of the sample's ground (4 points in): the glass and its tint.
            QPoint inside(10, selected.height() / 2);
            auto tinted = selected.pixelColor(inside), clear = plain.pixelColor(inside);
            if (glass) {
                EXPECT_GT(tinted.blue() - tinted.red(), clear.blue() - clear.red() + 20) << face << " " << id;
            } else {
                EXPECT_EQ(tinted.rgba(), clear.rgba()) << face << " " << id << ": no tint before 26";
            }
            auto* accessible = QAccessible::queryAccessibleInterface(on.get());
            ASSERT_TRUE(accessible);
            EXPECT_TRUE(accessible->state().selected);
            EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), id);
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(off.get())->state().selected);
            EXPECT_EQ(on->titleLabel()->font().weight(), QFont::DemiBold);
            EXPECT_EQ(off->titleLabel()->font().weight(), QFont::Normal);
        }
    }
}

TEST_F(ThemeTileTest, AClickAnywhereOnTheTileRunsItsAction) {
    int runs = 0;
    auto made = tile("dark", false, [&] { ++runs; });
    for (auto at : {QPoint(4, 4), made->rect().center(), QPoint(made->width() / 2, made->height() - 6)}) {
        QTest::mouseClick(made.get(), Qt::LeftButton, {}, at);
        settle();
    }
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(made->selected()) << "the pane, not the tile, decides what is selected";
    made->setSelected(true);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(made.get())->state().selected);
}

} // namespace
} // namespace Kestrova::Testing
