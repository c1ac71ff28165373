#include "Kestrova/UI/IslandPreview.hpp"

#include "Kestrova/Indicator/HUDKind.hpp"
#include "Kestrova/UI/Look.hpp"
#include "Kestrova/UI/Render.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <string>

namespace Kestrova::UI {

namespace {

constexpr double kMenuBarHeight = 26, kNotchWidth = 92, kNotchHeight = 26;

bool showsInMenuBar(const IslandPreview::Fields& fields, IslandPreview::Scene scene) {
    if (!fields.visible) return false;
    return fields.placement == IndicatorPlacement::MenuBar ||
           (fields.placement == IndicatorPlacement::Auto && scene == IslandPreview::Scene::plainDisplay);
}

QString modeLine(std::string_view mode, std::string_view keys, bool showKeys) {
    auto text = Look::text(HUDKind::of(mode).name);
    if (showKeys && !keys.empty()) text += "  " + Look::text(keys);
    return text;
}

} // namespace

const std::vector<IslandPreview::Sample>& IslandPreview::modes() {
    static const std::vector<Sample> list = {
        {"NORMAL", "d2w"}, {"VISUAL", "3j"}, {"INSERT", ""}, {"CLICK", "sa"}, {"SCROLL", ""}};
    return list;
}

std::vector<IslandPreview::Scene> IslandPreview::scenes(IndicatorPlacement placement) {
    switch (placement) {
    case IndicatorPlacement::Notch:
        return {Scene::notchDisplay};
    case IndicatorPlacement::MenuBar:
        return {Scene::plainDisplay};
    case IndicatorPlacement::Auto:
        break;
    }
    return {Scene::notchDisplay, Scene::plainDisplay};
}

QImage IslandPreview::still(const Fields& fields, Scene scene, std::string_view mode, std::string_view keys,
                            double width) {
    QImage image(static_cast<int>(std::lround(width * Render::kScale)),
                 static_cast<int>(std::lround(kHeight * Render::kScale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(Render::kScale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds(0, 0, width, kHeight);
    QLinearGradient backdrop(bounds.topLeft(), bounds.bottomRight());
    backdrop.setColorAt(0, QColor(58, 84, 160));
    backdrop.setColorAt(1, QColor(140, 82, 160));
    painter.fillRect(bounds, backdrop);

    QRectF bar(0, 0, width, kMenuBarHeight);
    painter.fillRect(bar, QColor::fromRgbF(0, 0, 0, 0.18f));
    auto kind = HUDKind::of(mode);
    bool notch = scene == Scene::notchDisplay;
    auto line = modeLine(mode, keys, fields.showKeys);
    if (showsInMenuBar(fields, scene)) {
        auto font = Look::font({11, FontWeight::Semibold});
        painter.setFont(font);
        QRectF pill(width - 150, 4, 136, kMenuBarHeight - 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::color(kind.color));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, line);
    }
    if (notch) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPath(Look::continuousRect({(width - kNotchWidth) / 2, -8, kNotchWidth, kNotchHeight + 8}, 8));
    }
    if (fields.visible && !showsInMenuBar(fields, scene)) {
        double wing = (fields.compact ? 52 : 104) * fields.scale;
        double islandWidth = 2 * wing + (notch ? kNotchWidth : 12);
        double height = std::max(30 * fields.scale, 26.0);
        QRectF island((width - islandWidth) / 2, 0, islandWidth, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPath(Look::continuousRect(island.adjusted(0, -12, 0, 0), 12 * fields.scale));
        auto font = Look::font({12 * fields.scale, FontWeight::Semibold});
        painter.setFont(font);
        painter.setPen(Look::color(kind.color));
        painter.drawText(QRectF(island.left() + 10, 0, wing - 14, height), Qt::AlignVCenter | Qt::AlignLeft,
                         Look::text(kind.name));
        if (fields.showKeys && !keys.empty()) {
            painter.setPen(Qt::white);
            painter.drawText(QRectF(island.right() - wing + 4, 0, wing - 14, height), Qt::AlignVCenter | Qt::AlignRight,
                             Look::text(keys));
        }
    }
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
    painter.setFont(Look::font(TextStyle::caption));
    auto caption = !fields.visible ? "The mode is not shown"
                   : showsInMenuBar(fields, scene) ? "In Kestrova\u2019s menu bar icon"
                   : notch                          ? "In the notch"
                                                    : "At the top center";
    painter.drawText(QRectF(0, kHeight - 30, width, 22), Qt::AlignCenter, QString::fromUtf8(caption));
    return image;
}

} // namespace Kestrova::UI
