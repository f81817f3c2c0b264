/*
 * Serves the exports declared in NetworkExport.h from one tile walk. A view is checked with Valid,
 * turned into a pixel rectangle at its whole tile zoom by PixelRect, and VisitTiles then hands
 * each tile under that rectangle, with its column wrapped into the world, to ViewTiles for
 * ordering, to ComposeView for drawing, or to DensityCellsGeoJson for cell polygons. The column
 * offset VisitTiles passes along puts a wrapped tile back at its unwrapped place in the view.
 */
#include "tiles/NetworkExport.h"

#include "tiles/DensityLayer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Caps each side of a valid view and of the canvas ComposeView draws on.
constexpr int MaxSidePx = 16384;

// Calls visit(tile, columnOffset) for each tile of the zoom under the pixel rectangle; the
// tile's column is wrapped into the world, columnOffset is what unwraps it again.
template <class F>
void VisitTiles(int zoom, const TWorldRect& rect, F&& visit) {
    // Columns are left unclamped so a view crossing the antimeridian reaches past 0 or count - 1,
    // while rows are clamped because latitude does not wrap. The 1e-9 keeps a right or bottom edge
    // lying exactly on a tile boundary from taking in the next tile.
    const int count = 1 << zoom;
    const int x0 = int(std::floor(rect.X0 / TileSizePx));
    const int x1 = int(std::floor((rect.X1 - 1e-9) / TileSizePx));
    const int y0 = std::max(0, int(std::floor(rect.Y0 / TileSizePx)));
    const int y1 = std::min(count - 1, int(std::floor((rect.Y1 - 1e-9) / TileSizePx)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // With count 4, x = -1 wraps to 3 with offset -4, and x = 5 wraps to 1 with offset 4.
            const int wrapped = ((x % count) + count) % count;
            visit(TTileId{zoom, wrapped, y}, x - wrapped);
        }
}

// Dividing by worldPixels turns tile pixels into world fractions, which the conversions then turn
// into longitude and latitude.
QJsonArray Position(double px, double py, double worldPixels) {
    return {LongitudeOfWorldX(px / worldPixels), LatitudeOfWorldY(py / worldPixels)};
}

} // namespace

bool TMapViewport::Valid() const noexcept {
    return std::isfinite(Centre.Latitude) && std::isfinite(Centre.Longitude) &&
           std::isfinite(Zoom) && Zoom >= 0 && Zoom <= MaxTileZoom && WidthPx > 0 && HeightPx > 0 &&
           WidthPx <= MaxSidePx && HeightPx <= MaxSidePx;
}

int TMapViewport::TileZoom() const noexcept {
    // lround rounds halves away from zero, so a zoom of 2.5 uses tiles of zoom 3.
    return std::clamp(int(std::lround(Zoom)), 0, MaxTileZoom);
}

TWorldRect TMapViewport::PixelRect() const noexcept {
    const int zoom = TileZoom();
    // For Zoom 2.6 the tile zoom is 3 and scale is 2^0.4, about 1.32, so each view pixel covers
    // about 1.32 pixels of the zoom 3 tiles.
    const double scale = std::exp2(zoom - Zoom); // tile pixels per view pixel
    const TWorldPoint centre = WorldOf(Centre.Latitude, Centre.Longitude);
    const double cx = centre.X * WorldPixels(zoom), cy = centre.Y * WorldPixels(zoom);
    const double halfWidth = WidthPx * scale / 2, halfHeight = HeightPx * scale / 2;
    return {cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight};
}

std::vector<TTileId> ViewTiles(const TMapViewport& AView) {
    std::vector<TTileId> tiles;
    if (!AView.Valid())
        return tiles;
    const TWorldRect rect = AView.PixelRect();
    // Distances are measured from the rectangle's centre using unwrapped tile centres, so a tile
    // across the antimeridian is ranked by where it actually lies in the view.
    const double cx = (rect.X0 + rect.X1) / 2, cy = (rect.Y0 + rect.Y1) / 2;
    std::vector<std::pair<double, TTileId>> byDistance;
    VisitTiles(AView.TileZoom(), rect, [&](const TTileId& tile, int columnOffset) {
        const double dx = (tile.X + columnOffset + 0.5) * TileSizePx - cx;
        const double dy = (tile.Y + 0.5) * TileSizePx - cy;
        byDistance.emplace_back(dx * dx + dy * dy, tile);
    });
    // The stable sort keeps the visiting order, row by row, for tiles at equal distance.
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A view wider than the world visits the same wrapped tile more than once; only its nearest
    // occurrence is kept.
    for (const auto& [distance, tile] : byDistance)
        if (std::find(tiles.begin(), tiles.end(), tile) == tiles.end())
            tiles.push_back(tile);
    return tiles;
}

QImage ComposeView(const std::vector<std::shared_ptr<const TRasterLayer>>& ALayers,
                   const TMapViewport& AView) {
    if (!AView.Valid())
        return {};
    const TWorldRect rect = AView.PixelRect();
    // At a fractional zoom the canvas is the rectangle's size in tile pixels, not the view's size,
    // and the scaling at the end converts it back.
    const int width = std::clamp(int(std::ceil(rect.X1 - rect.X0)), 1, MaxSidePx);
    const int height = std::clamp(int(std::ceil(rect.Y1 - rect.Y0)), 1, MaxSidePx);
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        for (const auto& layer : ALayers)
            VisitTiles(AView.TileZoom(), rect, [&](const TTileId& tile, int columnOffset) {
                const TTileImage image = layer->Render(tile);
                if (image.Image.isNull() || image.Drawn == 0)
                    return;
                const double left = double(tile.X + columnOffset) * TileSizePx - rect.X0;
                const double top = double(tile.Y) * TileSizePx - rect.Y0;
                // Flooring places each tile on whole pixels, so neighbouring tiles meet without a
                // half-pixel gap or overlap.
                painter.drawImage(QPointF(std::floor(left), std::floor(top)), image.Image);
            });
    }
    if (width == AView.WidthPx && height == AView.HeightPx)
        return canvas;
    return canvas.scaled(AView.WidthPx, AView.HeightPx, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
}

QByteArray DensityCellsGeoJson(const TDensityLayer& ALayer, const TMapViewport& AView,
                               double AThresholdPerKm2) {
    QJsonArray features;
    if (AView.Valid()) {
        const int zoom = AView.TileZoom();
        const double worldPixels = WorldPixels(zoom);
        const TWorldRect rect = AView.PixelRect();
        VisitTiles(zoom, rect, [&](const TTileId& tile, int columnOffset) {
            const std::vector<float> cells = ALayer.Cells(tile);
            // Cells form a square grid of side by side, read row by row, and an empty vector
            // yields side 0.
            const int side = int(std::lround(std::sqrt(double(cells.size()))));
            if (side == 0)
                return;
            const double cellPx = double(TileSizePx) / side;
            for (int row = 0; row < side; ++row)
                for (int column = 0; column < side; ++column) {
                    const float value = cells[size_t(row) * size_t(side) + size_t(column)];
                    // Written as a negation so that NaN cells are skipped as well.
                    if (!(value > AThresholdPerKm2))
                        continue;
                    const double x0 = double(tile.X + columnOffset) * TileSizePx + column * cellPx;
                    const double y0 = double(tile.Y) * TileSizePx + row * cellPx;
                    const double x1 = x0 + cellPx, y1 = y0 + cellPx;
                    // Tiles reach past the view's edges, so cells lying wholly outside the
                    // rectangle are dropped.
                    if (x1 <= rect.X0 || x0 >= rect.X1 || y1 <= rect.Y0 || y0 >= rect.Y1)
                        continue;
                    // Counter-clockwise, closed, as GeoJSON wants an outer ring.
                    const QJsonArray ring{
                        Position(x0, y0, worldPixels), Position(x0, y1, worldPixels),
                        Position(x1, y1, worldPixels), Position(x1, y0, worldPixels),
                        Position(x0, y0, worldPixels)};
                    // Appended, not braced: QJsonArray{ring} is a copy of the ring for
                    // some compilers, not an array holding it.
                    QJsonArray rings;
                    rings.append(ring);
                    features.append(QJsonObject{
                        {QStringLiteral("type"), QStringLiteral("Feature")},
                        {QStringLiteral("geometry"),
                         QJsonObject{{QStringLiteral("type"), QStringLiteral("Polygon")},
                                     {QStringLiteral("coordinates"), rings}}},
                        {QStringLiteral("properties"),
                         QJsonObject{{QStringLiteral("density"), double(value)}}}});
                }
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                     {QStringLiteral("features"), features}})
        .toJson(QJsonDocument::Compact);
}
