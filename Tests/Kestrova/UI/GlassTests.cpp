// The shared controls drawn in both looks: their sizes, insets and dimming, checked on the pixels
// where a fault would show, and saved for a person to look at.

#include "UITestSupport.hpp"

#include "Platform/Appearance.hpp"

#include "Kestrova/UI/Glass.hpp"
#include "Kestrova/UI/Look.hpp"

#include "Kestrova/Support/Prefs.hpp"
#include "Kestrova/Support/SystemColors.hpp"
#include "Platform/Bundle.hpp"
#include "Platform/Files.hpp"

#include <QBuffer>
#include <QColorDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cstdlib>
#include <map>
#include <string>

#include <QFile>

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Kestrova::Testing {
namespace {

using UI::GlassLook;

// Draws the shared controls into images and checks their sizes, insets, opacities and pixels in
// both looks. The look follows the simulated system version, so a test calls runOn() before it
// builds the control. Pictures for a person to look at are mostly laid over a form row's colour by
// keepOnRow(), while the checks read the control's own transparent image. Other tests cover the
// colour picker's writes to the preferences and the reading of the application's icon.
struct GlassTest : DrawingScenario {
    void runOn(const std::string& version) { sim.desktop.setProcessInfo({{"Kestrova"}, {}, 400, version}); }
    // The look becomes part of the file name, so the pictures of the two looks do not overwrite
    // each other.
    static std::string lookName(GlassLook look) { return look == GlassLook::Glass ? "26" : "15"; }
    // Saved on a form row of a window, where a person sees the control.
    static void keepOnRow(const QImage& control, const std::string& name) {
        QImage image(control.size(), QImage::Format_ARGB32_Premultiplied);
        // The copy takes the control's pixel ratio as well as its pixel size. Without it, the
        // drawing below would be scaled as if the picture were larger in points than it is.
        image.setDevicePixelRatio(control.devicePixelRatio());
        image.fill(UI::Look::color(SystemColors::windowBackground));
        QPainter painter(&image);
        painter.fillRect(QRectF(QPointF(0, 0), control.deviceIndependentSize()), UI::Look::color(SystemColors::groupedRow));
        painter.drawImage(QPointF(0, 0), control);
        // Painting has to end before the image is read and saved.
        painter.end();
        keep(image, name);
    }
};

TEST_F(GlassTest, TheLookIsTheRunningSystemsAtTheMomentAControlBuilds) {
    // The change comes exactly at major version 26: 25.9.9 still gets the older look, and a bare
    // "27" without a minor number is understood too.
    for (auto [version, look] : {std::pair{"15.4", GlassLook::Material}, std::pair{"26.0", GlassLook::Glass},
                                 std::pair{"25.9.9", GlassLook::Material}, std::pair{"27", GlassLook::Glass}}) {
        runOn(version);
        EXPECT_EQ(UI::currentLook(), look) << version;
    }
}

TEST_F(GlassTest, KeyCapIsAtLeast22SquareAndWidensByItsTextPlus14) {
    for (auto version : {"15.4", "26.0"}) {
        runOn(version);
        // An empty text would give 0 + 14 = 14 points, less than the minimum, so the cap stays at
        // 22.
        UI::KeyCap empty("");
        EXPECT_EQ(empty.exactSize(), QSizeF(22, 22));
        UI::KeyCap chord("⌃⌥⌘ Space");
        // A cap with key symbols is drawn in the system face, where ⌃ is no "^".
        QFontMetricsF metrics(UI::Look::font({11.5, FontWeight::Semibold}));
        // The text goes through the same conversion and the same font as in the cap; measuring the
        // raw string could give another width.
        EXPECT_DOUBLE_EQ(chord.exactSize().width(), metrics.horizontalAdvance(UI::Look::text("⌃⌥⌘ Space")) + 14);
        auto image = UI::Render::widget(chord);
        // The cap's body is painted across its whole width, corners left clear by the 6 pt radius.
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, 2)), 0);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        keepOnRow(image, "glass-keycap-" + lookName(UI::currentLook()));
        keepOnRow(UI::Render::widget(empty), "glass-keycap-empty-" + lookName(UI::currentLook()));
    }
}

// The size of the dark ink a cap draws its text with, over its light body.
QSize inkSize(const QImage& image) {
    // The bounds start inside out, so the first dark pixel sets all four. If there is none, bottom
    // stays at -1 and the result is an invalid size.
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y);
            // Leaves out pixels that are mostly transparent and those too light to be ink, such as
            // the cap's body.
            if (qAlpha(pixel) < 128 || qGray(pixel) > 110) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    // Both ends count: ink from column 4 to column 9 is 6 pixels wide.
    return bottom < 0 ? QSize() : QSize(right - left + 1, bottom - top + 1);
}

TEST_F(GlassTest, SymbolCapsDrawAsLargeAsALettersCap) {
    UI::KeyCap letterCap("J");
    auto letter = inkSize(UI::Render::widget(letterCap));
    for (auto symbol : {"✦", "⌃", "⌥", "⇧", "⌘"}) {
        UI::KeyCap cap(symbol);
        auto ink = inkSize(UI::Render::widget(cap));
        // ⌃ is a flat chevron: its larger side is what stands against a letter's height.
        EXPECT_GE(std::max(ink.width(), ink.height()) * 4, letter.height() * 3)
            << symbol << " " << ink.width() << "x" << ink.height() << " against " << letter.height();
    }
}

TEST_F(GlassTest, GlassTintAndInteractivityShowOnlyInTheGlassLook) {
    auto paint = [](GlassLook look, std::optional<QColor> tint, UI::Interactive interactive) {
        QImage image(80, 30, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared first; the comparisons below look
        // at whole images.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // A radius of 15 is half the height of 30, which makes the shape a capsule.
        UI::paintGlass(painter, QRectF(0, 0, 80, 30), 15, look, tint, interactive, true);
        return image;
    };
    // The older look ignores both the tint and the interactivity, so the two images must match
    // pixel for pixel. In the glass look the same two calls must differ.
    EXPECT_EQ(paint(GlassLook::Material, QColor(Qt::red), UI::Interactive::Yes),
              paint(GlassLook::Material, std::nullopt, UI::Interactive::No));
    EXPECT_NE(paint(GlassLook::Glass, QColor(Qt::red), UI::Interactive::Yes),
              paint(GlassLook::Glass, std::nullopt, UI::Interactive::No));
    for (auto look : {GlassLook::Glass, GlassLook::Material})
        keepOnRow(paint(look, QColor(10, 132, 255), UI::Interactive::Yes), "glass-capsule-" + lookName(look));
}

TEST_F(GlassTest, LabelChipDimsTheTypedPrefixAndInsetsByAThirdOfItsSize) {
    LabelStyle style{"#FFFFFF", "#1E6FD9", "#FFFFFF", 0.6, 4, 0.95};
    struct Case {
        std::string text;
        int typed;
        std::vector<double> opacities;
    };
    // The typed count may exceed the text: 5 typed characters of "as" dim both and add no further
    // entries. The accented case has three code points but two characters, hence two opacities.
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
    // The inset comes from the font size: 11 × 0.36 = 3.96.
    EXPECT_DOUBLE_EQ(chip.horizontalInset(), 3.96);
    keepOnRow(UI::Render::widget(chip), "glass-labelchip");
    UI::GrantedBadge granted(true), missing(false);
    keepOnRow(UI::Render::widget(granted), "glass-granted");
    keepOnRow(UI::Render::widget(missing), "glass-notgranted");
}

} // namespace
} // namespace Kestrova::Testing

namespace Kestrova::Testing {
namespace {

TEST_F(GlassTest, ButtonsGroupsAndTextStylesFollowTheLook) {
    struct Case {
        std::string version;
        UI::ButtonStyle plain, prominent;
        int groupSpacing;
    };
    const Case cases[] = {
        {"14.5", UI::ButtonStyle::bordered, UI::ButtonStyle::borderedProminent, 3},
        {"26.0", UI::ButtonStyle::glass, UI::ButtonStyle::glassProminent, 3}, // the gaps stay the row's
    };
    for (auto& row : cases) {
        runOn(row.version);
        auto* bar = new QWidget; // the group owns it
        auto* layout = new QHBoxLayout(bar);
        layout->setSpacing(3);
        auto* cancel = new UI::GlassButton("Cancel", UI::Prominent::No);
        auto* send = new UI::GlassButton("Send", UI::Prominent::Yes);
        layout->addWidget(cancel);
        layout->addWidget(send);
        EXPECT_EQ(cancel->style(), row.plain) << row.version;
        EXPECT_EQ(send->style(), row.prominent) << row.version;
        // The group is given a spacing of 10, yet the row already has its own of 3, and that one
        // must stay in effect in both looks.
        UI::GlassGroup group(10, bar);
        EXPECT_EQ(group.effectiveSpacing(), row.groupSpacing) << row.version;
        // The group is never shown in a window, so it has to be sized by hand before it is drawn.
        group.adjustSize();
        keepOnRow(UI::Render::widget(group), "glass-buttons-" + lookName(UI::currentLook()));
        // Applied to the group, the style reaches the buttons inside it: Cancel was built plain
        // and is prominent afterwards.
        UI::ksGlassButton(group, UI::Prominent::Yes);
        EXPECT_EQ(cancel->style(), row.prominent);
    }
    EXPECT_EQ(UI::Look::textStyle(UI::TextStyle::callout, FontWeight::Medium).size, 12);
    EXPECT_EQ(UI::Look::textStyle(UI::TextStyle::headline).weight, FontWeight::Bold);
}

// Each look has its own button styles, never one for both: glass capsules from 26 on, bordered
// rectangles with 6 pt corners before; only the prominent ones fill with the accent colour.
TEST_F(GlassTest, ButtonsDrawTheirLooksOwnStyle) {
    struct Case {
        std::string version;
        UI::Prominent prominent;
        bool capsule, accentFilled;
    };
    const Case cases[] = {
        {"15.4", UI::Prominent::No, false, false},
        {"15.4", UI::Prominent::Yes, false, true},
        {"26.0", UI::Prominent::No, true, false},
        {"26.0", UI::Prominent::Yes, true, true},
    };
    // The images are kept by version and prominence, so the two looks can be compared once the
    // loop has drawn them all.
    std::map<std::pair<std::string, UI::Prominent>, QImage> drawn;
    for (auto& row : cases) {
        SCOPED_TRACE(row.version + (row.prominent == UI::Prominent::Yes ? " prominent" : " plain"));
        runOn(row.version);
        UI::GlassButton button("Send", row.prominent);
        button.resize(button.sizeHint());
        // At scale 1 a pixel is a point, so the coordinates below can be read as points.
        auto image = UI::Render::widget(button, 1);
        // Two points in from the corner lies inside 6 pt corners and outside a capsule's.
        EXPECT_EQ(qAlpha(image.pixel(2, 2)) == 0, row.capsule);
        QColor body = image.pixelColor(6, image.height() / 2);
        // The accent colour is a blue, so its blue channel stands far above its red one. In a grey
        // body the two are about equal and the comparison is false.
        EXPECT_EQ(body.blue() > body.red() + 80, row.accentFilled) << body.name().toStdString();
        drawn[{row.version, row.prominent}] = image;
    }
    for (auto prominent : {UI::Prominent::No, UI::Prominent::Yes})
        EXPECT_NE((drawn[{"15.4", prominent}]), (drawn[{"26.0", prominent}]));
}

TEST_F(GlassTest, TheColourWellWritesOnlyWhenTheColourChanges) {
    constexpr Setting<std::string> background{"labelBackground"}; // no registered default to read through
    auto& defaults = Platform::Defaults::standard();
    // The stored value is removed first, so that finding none later proves nothing was written.
    defaults.remove("labelBackground");
    auto first = Prefs::color("#1E6FD9");
    for (auto version : {"15.4", "26.0"}) {
        runOn(version);
        UI::HexColorPicker shown("Background", background, first);
        shown.resize(240, shown.sizeHint().height());
        keepOnRow(UI::Render::widget(shown), "glass-hexcolorpicker-" + lookName(UI::currentLook()));
    }
    UI::HexColorPicker picker("Background", background, first);
    // Building and drawing three pickers must not have stored their starting colour, and neither
    // may setting that same colour again.
    EXPECT_FALSE(defaults.object("labelBackground"));
    picker.setColor(first);
    EXPECT_FALSE(defaults.object("labelBackground"));
    picker.openPanel();
    // A real change in the panel is written at once, as hex digits in capitals.
    picker.panel()->setCurrentColor(QColor(255, 0, 0));
    EXPECT_EQ(defaults.string("labelBackground"), "#FF0000");
    defaults.set("labelBackground", "#123456"); // never read back by the well
    // The picker already holds red from the panel, so this is no change for it and nothing is
    // written. The value stored from outside therefore stays.
    picker.setColor(Prefs::color("#FF0000"));
    EXPECT_EQ(defaults.string("labelBackground"), "#123456");
    // The defaults are shared, so the value is cleared away for the tests that follow.
    defaults.remove("labelBackground");
}

TEST_F(GlassTest, TheAppGlyphIsTheBundlesIconElseTheApplicationsMadeOnce) {
    // An icns file whose one picture is a 32-pixel PNG.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Writes the lowest byte last: 300 becomes the bytes 0, 0, 1, 44.
    auto bigEndian = [](uint32_t value) {
        std::string bytes(4, '\0');
        for (int index = 3; index >= 0; --index, value >>= 8) bytes[static_cast<size_t>(index)] = static_cast<char>(value & 0xff);
        return bytes;
    };
    // An entry's length includes its own header of 8 bytes, four for the type and four for the
    // length. The file's header in the next line counts itself in the same way.
    auto entry = "ic05" + bigEndian(static_cast<uint32_t>(8 + png.size())) + png.toStdString();
    auto icns = "icns" + bigEndian(static_cast<uint32_t>(8 + entry.size())) + entry;
    EXPECT_EQ(UI::imageFromIcns(icns).size(), QSize(32, 32));
    EXPECT_TRUE(UI::imageFromIcns("icns\0\0\0\x08").isNull());
    EXPECT_TRUE(UI::imageFromIcns(std::string("not an icon")).isNull());

    auto folder = std::string(std::getenv("HOME")) + "/Glyph.app";
    Platform::Files::createDirectories(folder + "/Contents/Resources");
    Platform::Files::writeAtomically(folder + "/Contents/Resources/AppIcon.icns", icns);
    Platform::Bundle bundle;
    bundle.bundlePath = folder;
    // The bundle has to be in place before the icon is first asked for, because the picture made
    // then is kept.
    sim.desktop.setBundle(bundle);
    const QImage& icon = UI::AppGlyph::icon();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // With the file gone, a second read could not find the picture. The same address and size show
    // that the kept image is returned.
    Platform::Files::remove(folder + "/Contents/Resources/AppIcon.icns");
    EXPECT_EQ(&UI::AppGlyph::icon(), &icon); // made once
    EXPECT_EQ(UI::AppGlyph::icon().size(), QSize(32, 32));
    UI::AppGlyph glyph(64);
    EXPECT_EQ(glyph.size(), QSize(64, 64));
    keepOnRow(UI::Render::widget(glyph), "glass-appglyph");
}

TEST_F(GlassTest, WithoutAnIconResourceTheGlyphIsTheApplicationsIcon) {
    Platform::Bundle bundle;
    bundle.bundlePath = std::string(std::getenv("HOME")) + "/Bare.app";
    sim.desktop.setBundle(bundle);
    // This test writes no icon into the bundle's folder, so the glyph falls back to the
    // application's icon, at 256 pixels.
    EXPECT_EQ(UI::AppGlyph::icon().size(), QSize(256, 256));
    UI::AppGlyph glyph(64);
    keepOnRow(UI::Render::widget(glyph), "glass-appglyph-fallback");
}

TEST_F(GlassTest, TheProjectsOwnIconIsTheBundlesAndReadsAtEverySize) {
    // The path starts from the test's source folder, fixed when the test is built, so it does not
    // depend on the directory the test is run from.
    QFile file(
        QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../../Sources/Kestrova/Shell/Resources/AppIcon.icns"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto data = file.readAll().toStdString();
    // The project's own icon has to stay below the size bound declared for icon files.
    EXPECT_LT(data.size(), UI::kIconFileBound);
    auto image = UI::imageFromIcns(data);
    // The test stops here if the size is wrong, because the pixel positions below are meant for a
    // picture of 1024 by 1024.
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    EXPECT_EQ(qAlpha(image.pixel(8, 8)), 0) << "the tile stands inside the icon grid";
    // Both points lie on the vertical middle line: at 330 the light key cap, and at 150, above it,
    // the strongly coloured tile.
    EXPECT_GT(QColor(image.pixel(512, 330)).lightness(), 220) << "the key cap";
    EXPECT_GT(QColor(image.pixel(512, 150)).saturation(), 100) << "the tile";
    keep(image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation), "app-icon");
}

// The contrast of two opaque colours, as the accessibility guidelines measure it (1 to 21).
double contrast(QColor a, QColor b) {
    // Each channel is made linear before it is weighted, since stored colour values are not
    // proportional to light.
    auto luminance = [](QColor colour) {
        auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    double first = luminance(a), second = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White and
    // black give 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Blends a translucent colour over an opaque ground: black at half opacity over white gives 0.5 in
// each channel. The result is opaque, which contrast() needs because it ignores alpha.
QColor over(QColor top, QColor ground) {
    double alpha = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + ground.redF() * (1 - alpha)),
                            static_cast<float>(top.greenF() * alpha + ground.greenF() * (1 - alpha)),
                            static_cast<float>(top.blueF() * alpha + ground.blueF() * (1 - alpha)));
}

TEST_F(GlassTest, KeyCapsStandOutFromEveryGroundAsMuchAsSecondaryText) {
    struct Ground {
        const char* name;
        Platform::Appearance::Mode mode;
        UI::KeyCap::Scheme scheme;
        QColor colour;
    };
    const Ground grounds[] = {
        {"white-card", Platform::Appearance::Mode::Light, UI::KeyCap::Scheme::appearance,
         QColor(255, 255, 255)},
        {"window", Platform::Appearance::Mode::Light, UI::KeyCap::Scheme::appearance, QColor(236, 236, 236)},
        {"popover", Platform::Appearance::Mode::Light, UI::KeyCap::Scheme::appearance, QColor(246, 246, 248)},
        {"dark-window", Platform::Appearance::Mode::Dark, UI::KeyCap::Scheme::appearance, QColor(40, 40, 40)},
        {"dark-popover", Platform::Appearance::Mode::Dark, UI::KeyCap::Scheme::appearance,
         QColor(50, 50, 52)},
        {"esc-tip-in-light", Platform::Appearance::Mode::Light, UI::KeyCap::Scheme::dark, QColor(40, 40, 42)},
    };
    for (auto version : {"15.4", "26.0"}) {
        runOn(version);
        for (auto& ground : grounds) {
            // The appearance is switched before the colours are looked up and the cap is built, so
            // that both belong to this ground.
            Platform::Appearance::change(ground.mode);
            // A cap with the dark scheme sits on a dark ground even in light mode, as in the last
            // row of the table, so it is measured against the dark secondary text.
            bool night =
                ground.mode == Platform::Appearance::Mode::Dark || ground.scheme == UI::KeyCap::Scheme::dark;
            auto secondary =
                UI::Look::color(night ? SystemColors::Dark::secondaryLabel : SystemColors::secondaryLabel);
            // The yardstick is how well secondary text reads on this ground. Its colour may be
            // translucent, so it is blended with the ground before measuring.
            double wanted = contrast(over(secondary, ground.colour), ground.colour);
            UI::KeyCap cap("Space", nullptr, ground.scheme);
            auto drawn = UI::Render::widget(cap);
            QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(drawn.devicePixelRatio());
            // The cap is drawn over the ground first, because a translucent cap has its final
            // colour only there.
            image.fill(ground.colour);
            QPainter painter(&image);
            painter.drawImage(QPoint(0, 0), drawn);
            painter.end();
            // The cap's body, its letters left out: its fill or its edge has to carry it.
            double strongest = 0;
            // The search keeps the strongest contrast found in the three top rows, where the edge
            // runs, and in the middle row. A visible edge is enough even if the fill is close to
            // the ground.
            for (int x = 0; x < image.width(); ++x)
                for (int y : {0, 1, 2, image.height() / 2})
                    strongest = std::max(strongest, contrast(image.pixelColor(x, y), ground.colour));
            // Leaves 2 percent for rounding: where the text reaches 4.0, the cap passes with 3.92.
            EXPECT_GE(strongest, wanted * 0.98) << version << " " << ground.name;
            keep(image, std::string("keycap-on-") + ground.name + "-" + version);
        }
    }
    // The appearance is shared state, so it is put back to light for the tests that follow.
    Platform::Appearance::change(Platform::Appearance::Mode::Light);
}

} // namespace
} // namespace Kestrova::Testing
