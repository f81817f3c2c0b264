/*
 * Gives the tile archive layer its kind and writes the archive's page-message part. The part is a
 * JSON object with the URL template, the name, the zoom range and the optional bounds. It is
 * written field by field with the MapMessage helpers.
 */
#include "ui/map/MapLayerTileArchive.h"

#include "ui/map/MapMessage.h"

#include <algorithm>

const TMapLayerKind& TileArchiveLayer() {
    static constexpr TMapLayerKind kind("archive");
    return kind;
}

// "layer": {u: URL template, n: name, z0, z1: zoom range, b: [south, west, north, east] or
// null}.
QByteArray TileArchivePart(const std::optional<TMapTileLayer>& layer) {
    using namespace MapMessage;
    if (!layer) {
        return {};
    }
    QByteArray out = "\"layer\":{\"u\":";
    AppendString(out, layer->UrlTemplate);
    out += ",\"n\":";
    AppendString(out, layer->Name);
    out += ",\"z0\":";
    // Zooms are written unsigned, so a negative zoom is raised to 0 before the cast rather than
    // wrapping to a huge number.
    AppendNumber(out, static_cast<std::uint64_t>(std::max(layer->MinZoom, 0)));
    out += ",\"z1\":";
    AppendNumber(out, static_cast<std::uint64_t>(std::max(layer->MaxZoom, 0)));
    out += ",\"b\":";
    if (const auto& b = layer->Bounds) {
        out += '[';
        for (const double v : {b->South, b->West, b->North, b->East}) {
            AppendNumber(out, v);
            out += ',';
        }
        // Each of the four values is followed by a comma, so the last comma always exists and
        // becomes the closing bracket.
        out.back() = ']';
    } else {
        out += "null";
    }
    out += '}';
    return out;
}
