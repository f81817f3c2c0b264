// The legend layer: the stations on the map, each a name beside a swatch of its colour, in a
// corner of the page. A state kind: the whole list goes each time it changes.
#pragma once

#include "ui/map/MapLayer.h"
#include "ui/map/MapMessage.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// One row of the legend.
struct TMapLegendEntry {
    QString Name; // plain text
    TColor Color = clBlue;
    bool operator==(const TMapLegendEntry&) const = default;
};

const TMapLayerKind& LegendLayer();

// The legend's part of a page message; empty entries: no legend (an empty part).
QByteArray LegendPart(const QVector<TMapLegendEntry>& entries);
