// Draws the application's icon, Sources/Kestrova/Shell/Resources/AppIcon.icns: a key cap lifted off
// an indigo tile, with a prompt chevron and a block cursor. The file is committed; run this again
// after changing the drawing:
//   g++ -std=c++17 -fPIC scripts/app-icon.cpp -o /tmp/app-icon $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/app-icon Sources/Kestrova/Shell/Resources/AppIcon.icns
// (it also leaves a 512-pixel PNG beside the output, to look at).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>
#include <QFile>
#include <QBuffer>
#include <cmath>

static QPainterPath squircle(const QRectF& r, double radius) {
    QPainterPath p; p.addRoundedRect(r, radius, radius); return p;
}

static QImage draw(int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(edge / 1024.0, edge / 1024.0);
    QRectF body(100, 100, 824, 824);
    // shadow
    for (int i = 12; i >= 1; --i) {
        QColor c(0, 0, 0, 6);
        p.fillPath(squircle(body.adjusted(-i, -i + 10, i, i + 10), 185 + i), c);
    }
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, QColor(108, 99, 255));
    g.setColorAt(1, QColor(44, 52, 176));
    p.fillPath(squircle(body, 185), g);
    p.setPen(QPen(QColor(255, 255, 255, 60), 4));
    p.drawPath(squircle(body.adjusted(2, 2, -2, -2), 183));
    // A key cap, lifted
    QRectF cap(262, 292, 500, 440);
    for (int i = 10; i >= 1; --i) p.fillPath(squircle(cap.adjusted(-i, -i + 22, i, i + 22), 96 + i), QColor(10, 12, 60, 10));
    QLinearGradient capFill(cap.topLeft(), cap.bottomLeft());
    capFill.setColorAt(0, QColor(255, 255, 255));
    capFill.setColorAt(1, QColor(226, 230, 248));
    p.fillPath(squircle(cap, 96), capFill);
    QRectF top = cap.adjusted(34, 30, -34, -70);
    QLinearGradient topFill(top.topLeft(), top.bottomLeft());
    topFill.setColorAt(0, QColor(250, 251, 255));
    topFill.setColorAt(1, QColor(238, 241, 252));
    p.fillPath(squircle(top, 70), topFill);
    // A prompt chevron and a block cursor: the modal editor's mark
    QPen chevron(QColor(60, 62, 190), 44, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(chevron);
    QPainterPath c;
    c.moveTo(372, 418); c.lineTo(452, 492); c.lineTo(372, 566);
    p.drawPath(c);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 149, 0));
    p.drawRoundedRect(QRectF(502, 420, 118, 148), 18, 18);
    return image;
}

static QByteArray be(quint32 v) { QByteArray b(4, 0); for (int i = 3; i >= 0; --i, v >>= 8) b[i] = char(v & 0xff); return b; }

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    struct Entry { const char* type; int edge; };
    Entry entries[] = {{"ic10", 1024}, {"ic09", 512}, {"ic08", 256}, {"ic07", 128}, {"ic12", 64}, {"ic11", 32}};
    QByteArray body;
    for (auto& e : entries) {
        QByteArray png; QBuffer buf(&png); buf.open(QIODevice::WriteOnly);
        draw(e.edge).save(&buf, "PNG");
        body += QByteArray(e.type) + be(png.size() + 8) + png;
    }
    QByteArray icns = QByteArray("icns") + be(body.size() + 8) + body;
    QFile out(argv[1]); out.open(QIODevice::WriteOnly); out.write(icns);
    draw(512).save(QString(argv[1]) + ".png");
    return 0;
}
