/*
 * Paints each icon onto a new transparent 32-pixel pixmap with antialiasing and wraps it in a
 * QIcon. All coordinates are pixels of that square. The shared Arrow helper draws a round-capped
 * shaft with a filled triangular head, and both the exchange icon and the export icon use it.
 */
#include "ui/ribbon/RibbonIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int Size = 32; // pixels

// A newly made QPixmap has undefined contents, so it is filled transparent first. Only the painted
// shapes then show.
QPixmap Canvas() {
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// An arrow along y from x0 to x1 with its head at x1.
void Arrow(QPainter& p, qreal x0, qreal x1, qreal y, const QColor& colour) {
    // dir lets one helper draw in either direction. The shaft stops 6 px short of x1 and the
    // head's base lies 9 px back, so the head covers the shaft's round cap. For example, x0=28 and
    // x1=3 give dir=-1, a shaft ending at x=9 and a head base at x=12.
    const qreal dir = x1 > x0 ? 1 : -1;
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x0, y), QPointF(x1 - dir * 6, y));
    QPainterPath head;
    head.moveTo(x1, y);
    head.lineTo(x1 - dir * 9, y - 6.5);
    head.lineTo(x1 - dir * 9, y + 6.5);
    head.closeSubpath();
    // The painter keeps no pen and this brush after the call, so any later drawing sets its own
    // pen.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
}

} // namespace

QIcon ExchangeArrowsIcon() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The upper arrow points right and the lower one left, 12 px apart.
    Arrow(p, 4, 29, 10, QColor(30, 120, 40));
    Arrow(p, 28, 3, 22, QColor(25, 90, 180));
    return QIcon(pixmap);
}

QIcon MapIcon() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Three folded panels.
    const QPointF panels[][4] = {
        {{2, 8}, {11, 5}, {11, 28}, {2, 31}},
        {{11, 5}, {21, 8}, {21, 31}, {11, 28}},
        {{21, 8}, {30, 5}, {30, 28}, {21, 31}},
    };
    const QColor shades[] = {QColor(200, 225, 170), QColor(170, 205, 140), QColor(200, 225, 170)};
    p.setPen(QPen(QColor(90, 110, 70), 1));
    // The two outer panels share a lighter shade and the middle one is darker, which makes the map
    // read as folded.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(shades[i]);
        p.drawPolygon(panels[i], 4);
    }
    // The pin.
    QPainterPath pin;
    // Two cubic curves run from the tip at (16,24) up around the rounded top at y=4 and back to
    // the tip, which makes a teardrop.
    pin.moveTo(16, 24);
    pin.cubicTo(9, 15, 10, 4, 16, 4);
    pin.cubicTo(22, 4, 23, 15, 16, 24);
    p.setBrush(QColor(210, 40, 40));
    p.setPen(QPen(QColor(120, 20, 20), 1));
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The white dot is drawn last so that it lies on top of the pin.
    p.drawEllipse(QPointF(16, 10.5), 2.5, 2.5);
    return QIcon(pixmap);
}

QIcon MapLayersIcon() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From the bottom sheet up, each a rhombus lying flat.
    const QColor fills[] = {QColor(120, 150, 190), QColor(150, 190, 120), QColor(225, 235, 200)};
    p.setPen(QPen(QColor(60, 75, 60), 1));
    for (int i = 0; i < 3; ++i) {
        // Each sheet sits 5.5 px above the one before, with tops at 15, 9.5 and 4. They are drawn
        // from the bottom up, so the upper sheets overlap the lower ones.
        const qreal top = 15 - 5.5 * i;
        p.setBrush(fills[i]);
        p.drawPolygon(QPolygonF({{16, top}, {30, top + 7}, {16, top + 14}, {2, top + 7}}));
    }
    // A grid on the top sheet: it is a map.
    p.setPen(QPen(QColor(110, 130, 90), 1));
    // Both lines have slopes of ±1/2, the same as the rhombus edges, so the grid lies flat on the
    // top sheet.
    p.drawLine(QPointF(9, 7.5), QPointF(23, 14.5));
    p.drawLine(QPointF(9, 11.5), QPointF(23, 4.5));
    return QIcon(pixmap);
}

QIcon ExportIcon() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet with its corner folded.
    QPainterPath sheet;
    sheet.moveTo(4, 2);
    sheet.lineTo(17, 2);
    sheet.lineTo(23, 8);
    sheet.lineTo(23, 30);
    sheet.lineTo(4, 30);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(90, 100, 120), 1));
    p.setBrush(QColor(245, 247, 250));
    p.drawPath(sheet);
    p.setBrush(QColor(210, 215, 225));
    // A darker triangle over the cut corner from (17,2) to (23,8) shows the fold.
    p.drawPolygon(QPolygonF({{17, 2}, {17, 8}, {23, 8}}));
    // Lines of text.
    p.setPen(QPen(QColor(150, 160, 175), 1.5));
    // The text lines end at x=17. The arrow drawn next runs from x=14 to x=31 at y=20, over the
    // last text lines and out past the sheet's right edge at x=23.
    for (const qreal y : {12.0, 16.0, 20.0, 24.0})
        p.drawLine(QPointF(8, y), QPointF(17, y));
    Arrow(p, 14, 31, 20, QColor(30, 120, 40));
    return QIcon(pixmap);
}

QIcon PictureIcon() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(2, 5, 28, 22);
    p.setPen(QPen(QColor(80, 90, 110), 1.5));
    p.setBrush(QColor(190, 220, 245));
    p.drawRect(frame);
    // The sun and two hills.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 190, 40));
    p.drawEllipse(QPointF(22, 11), 3, 3);
    p.setBrush(QColor(80, 150, 70));
    // The hills are drawn after the sun, the darker hill last, so each shape overlaps the one
    // before it.
    p.drawPolygon(QPolygonF({{3, 26}, {12, 14}, {20, 26}}));
    p.setBrush(QColor(55, 120, 50));
    p.drawPolygon(QPolygonF({{13, 26}, {21, 18}, {29, 26}}));
    return QIcon(pixmap);
}
