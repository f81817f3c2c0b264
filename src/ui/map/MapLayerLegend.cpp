/*
 * Gives the legend layer its kind and writes its part of a page message. Each entry becomes a name
 * and a colour pair in one JSON array.
 */
#include "ui/map/MapLayerLegend.h"

const TMapLayerKind& LegendLayer() {
    static constexpr TMapLayerKind kind("legend");
    return kind;
}

// "entries": [[name, "#rrggbb"], ...].
QByteArray LegendPart(const QVector<TMapLegendEntry>& entries) {
    if (entries.isEmpty()) {
        return {};
    }
    QByteArray out = "\"entries\":[";
    for (const TMapLegendEntry& e : entries) {
        out += '[';
        MapMessage::AppendString(out, e.Name);
        out += ',';
        MapMessage::AppendCssColor(out, e.Color);
        out += "],";
    }
    // Drops the comma after the last pair. The list is known not to be empty here.
    MapMessage::ChopComma(out);
    out += ']';
    return out;
}
