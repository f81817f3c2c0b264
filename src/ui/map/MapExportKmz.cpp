#include "ui/map/MapExport.h"
#include "ui/map/MapExportZip.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

namespace {

constexpr int IconSize = 32; // pixels

// Icons drawn for the file, light inside a dark edge: viewers tint an icon by multiplying
// its pixels with the style's colour, so the inside takes the station's colour and the edge
// stays dark, and either reads on light maps and dark imagery alike.
QByteArray Png(const std::function<void(QPainter&)>& draw) {
    QImage image(IconSize, IconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A station: a ring round a dot, the mast seen from above.
QByteArray StationIcon() {
    return Png([](QPainter& p) {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 11, 11);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawEllipse(QPointF(16, 16), 3, 3);
    });
}

// An intersection: a diamond, the crossing of two lines.
QByteArray IntersectionIcon() {
    return Png([](QPainter& p) {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.5));
        p.setBrush(QColor(0xFF, 0xD0, 0x40));
        p.drawPolygon(QPolygonF({{16, 3}, {29, 16}, {16, 29}, {3, 16}}));
    });
}

// The estimated position: the map's cross-hair, white ringed in black.
QByteArray FixIcon() {
    return Png([](QPainter& p) {
        QPainterPath mark;
        mark.addEllipse(QPointF(16, 16), 8, 8);
        for (const QLineF& tick : {QLineF(16, 2, 16, 10), QLineF(16, 22, 16, 30),
                                   QLineF(2, 16, 10, 16), QLineF(22, 16, 30, 16)}) {
            mark.moveTo(tick.p1());
            mark.lineTo(tick.p2());
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(mark);
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(mark);
    });
}

} // namespace

QByteArray KmzOf(const TMapSnapshot& snapshot) {
    // doc.kml first: readers take the archive's first .kml as the document.
    return StoredZip({{QStringLiteral("doc.kml"), KmlOf(snapshot, TKmlIcons::Bundled)},
                      {QString::fromLatin1(KmzIcons::Station), StationIcon()},
                      {QString::fromLatin1(KmzIcons::Intersection), IntersectionIcon()},
                      {QString::fromLatin1(KmzIcons::Fix), FixIcon()}},
                     QDateTime::currentDateTime());
}
