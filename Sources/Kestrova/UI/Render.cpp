/*
 * Draws a widget or a menu bar icon into a fresh transparent bitmap and can store the result as a
 * PNG. Both drawing functions start from blank(), which fixes the pixel size and the scale, so the
 * drawing code itself keeps working in unscaled units. The icon brings its own drawing routine,
 * which PainterCanvas translates into QPainter calls.
 */
#include "Kestrova/UI/Render.hpp"

#include "Kestrova/UI/Look.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Kestrova::UI::Render {

namespace {

// The pixel size is rounded to the nearest whole number: a width of 18.4 at scale 2 gives 37
// pixels.
QImage blank(QSizeF size, double scale) {
    QImage image(static_cast<int>(std::lround(size.width() * scale)), static_cast<int>(std::lround(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, so the fill has to come before anything is painted.
    image.fill(Qt::transparent);
    return image;
}

class PainterCanvas final : public MenuBarIcon::Canvas {
  public:
    explicit PainterCanvas(QPainter& painter) : painter_(painter) {}
    bool hasContext() const override { return painter_.isActive(); }
    void transform(double scale, Point translation) override {
        // Scaling comes first, so the translation is measured in scaled units: scale 2 with a
        // translation of 3 moves the drawing by 6.
        painter_.scale(scale, scale);
        painter_.translate(translation.x, translation.y);
    }
    void strokePolyline(const std::vector<Point>& points, double lineWidth, Color color) override {
        if (points.empty()) return;
        QPainterPath path(QPointF(points.front().x, points.front().y));
        for (size_t index = 1; index < points.size(); ++index)
            path.lineTo(points[index].x, points[index].y);
        painter_.strokePath(path, QPen(ink(color), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    void fillRoundedRect(Rect rect, double radius, Color color) override {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), radius, radius);
        painter_.fillPath(path, ink(color));
    }

  private:
    // A named colour as the current appearance draws it, as the system resolves an image's
    // colours each time it renders the image.
    static QColor ink(const Color& color) { return Look::system(color); }

    QPainter& painter_;
};

} // namespace

QImage widget(QWidget& widget, double scale) {
    auto image = blank(widget.size(), scale);
    // DrawChildren without DrawWindowBackground leaves the bitmap transparent wherever the widgets
    // paint nothing.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage menuBarIcon(const MenuBarIcon::Image& icon, double scale) {
    auto image = blank({icon.size.width, icon.size.height}, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PainterCanvas canvas(painter);
    icon.draw(canvas, {{0, 0}, icon.size});
    return image;
}

bool save(const QImage& image, const std::string& path) {
    return image.save(QString::fromStdString(path), "PNG");
}

} // namespace Kestrova::UI::Render
