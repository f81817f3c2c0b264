/*
 * Builds an export snapshot from the map model. It first collects the visible station markers,
 * found by their tag. It then takes the drawn rows of whichever grid the overlays last drew,
 * matching them to that grid's selected rows by place. Last it takes the fix marker and its
 * ellipse. Each drawn row's marker and lines are read back from the map's Markers and Polylines by
 * the indexes the overlays recorded, while its values come from the grid row; a raster row gets
 * its line from RasterLineOf instead. Every position goes through Placeable, and what fails is
 * counted rather than exported.
 */
#include "ui/map/MapSnapshot.h"

#include "data/uDMFields.h"
#include "data/uDataRow.h"
#include "ui/map/MapOverlays.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace {

// The bearing of each line of a row, in the order the map draws them.
QStringList BearingFields(TMapSnapshot::TKind kind) {
    using namespace DMFields;
    // Bearing rows draw one line and intersection rows two, so index k of this list gives the
    // bearing of a row's k-th line.
    if (kind == TMapSnapshot::TKind::Bearings)
        return {Lodvars::Bearing.FieldName()};
    return {Intersections::Lodvar1.FieldName(), Intersections::Lodvar2.FieldName()};
}

// Rejects NaN and infinities, as well as latitudes beyond ±90 and longitudes beyond ±180; exactly
// 90 or 180 passes.
bool Placeable(const TCoordinate& at) {
    return std::isfinite(at.Latitude) && std::isfinite(at.Longitude) &&
           std::abs(at.Latitude) <= 90 && std::abs(at.Longitude) <= 180;
}

TExportLine LineOf(const QVector<TCoordinate>& points, bool geodesic, TColor color, int width,
                   const QVariant& bearing) {
    TExportLine out;
    out.Station = points.front();
    out.End = points.back();
    // std::remainder brings the end into [-180, 180], e.g. 190 becomes -170, while Path keeps the
    // points as given.
    out.End.Longitude = std::remainder(out.End.Longitude, 360.0); // as the page puts it
    out.BearingDegrees = bearing.toDouble();
    out.Color = color;
    out.WidthPixels = width;
    // A geodesic line is split along the great circle; a straight one is a single path of its own
    // points.
    out.Path = geodesic ? GreatCirclePath(points) : QVector<TPath>{points};
    return out;
}

TExportLine LineOf(const TMapPolyline& line, const QVariant& bearing) {
    return LineOf(line.Coordinates(), line.Geodesic(), line.StrokeColor(), line.StrokeWidth(),
                  bearing);
}

} // namespace

QString LeftOutMarkersText(int count) {
    return QCoreApplication::translate(
        "MapSnapshot",
        "The file is written without %n station marker(s) at a position no map can show "
        "(not a number, beyond a pole or beyond 180°).",
        nullptr, count);
}

TMapSnapshot TakeMapSnapshot(const TWebMap& map, const TMapOverlays& overlays,
                             const TExportGrid& lodvars, const TExportGrid& intersections) {
    TMapSnapshot snapshot;
    // Only tagged markers that are visible count, so station markers hidden by the toggle stay out
    // of the file.
    for (const auto& marker : map.Markers) {
        if (marker->DataInteger() != TMapOverlays::UnitMarkerTag || !marker->Visible())
            continue;
        if (Placeable(marker->Coordinate()))
            snapshot.Units.append({marker->Coordinate(), marker->Title(), marker->RingColor()});
        else
            ++snapshot.LeftOutMarkers;
    }

    const TMapOverlays::TShown shown = overlays.Shown();
    const std::vector<TMapOverlays::TDrawnRow>& drawn = overlays.DrawnRows();
    if (shown != TMapOverlays::TShown::Nothing && !drawn.empty()) {
        const bool bearings = shown == TMapOverlays::TShown::Lodvars;
        const TExportGrid& grid = bearings ? lodvars : intersections;
        snapshot.Kind =
            bearings ? TMapSnapshot::TKind::Bearings : TMapSnapshot::TKind::Intersections;
        snapshot.Columns = grid.Columns;
        const QStringList bearingFields = BearingFields(snapshot.Kind);
        // A merge walk that relies on DrawnRows listing places in ascending order: with drawn
        // places {0, 2} and three selected rows, row 0 matches, row 1 is skipped (next->Selected
        // is 2, selected is 1), and row 2 matches.
        auto next = drawn.cbegin();
        int selected = 0;
        grid.Selection.ForEachSelectedRow([&](const TDataRow& row) {
            if (next == drawn.cend() || next->Selected != selected++)
                return;
            const TMapOverlays::TDrawnRow& at = *next++;
            // Indexes past the end of the map's lists mean the map holds fewer items than that
            // redraw made; the row is skipped without being counted.
            if (at.Marker >= map.Markers.Count() ||
                at.FirstLine + at.LineCount > map.Polylines.Count())
                return; // no longer on the map
            const TMapMarker& marker = map.Markers[at.Marker];
            TExportRow out{marker.Coordinate(),
                           at.Title.isEmpty() ? marker.Title() : at.Title,
                           {},
                           {},
                           marker.RingColor()};
            // k is bounded by both counts, so a row never reads a bearing field it lacks.
            for (int k = 0; k < at.LineCount && k < bearingFields.size(); ++k)
                out.Lines.append(
                    LineOf(map.Polylines[at.FirstLine + k], row.Value(bearingFields[k])));
            if (at.Raster) { // its line is a vector line's, drawn in the raster
                // The row's title replaces the marker's, which may stand for a whole station; the
                // raster line always takes the first bearing field.
                const std::optional<TMapOverlays::TRasterLine> line =
                    overlays.RasterLineOf(row, at.Selected);
                if (!line)
                    return; // no longer on the map
                out.Title = line->Title;
                out.Lines.append(LineOf({line->Station, line->End}, true, line->Color,
                                        line->WidthPixels, row.Value(bearingFields[0])));
            }
            // One unplaceable marker or line start drops the whole row, counted together with the
            // left-out stations.
            const bool placeable =
                Placeable(out.At) &&
                std::all_of(out.Lines.cbegin(), out.Lines.cend(),
                            [](const TExportLine& line) { return Placeable(line.Station); });
            if (!placeable) {
                ++snapshot.LeftOutMarkers;
                return;
            }
            // Values follow snapshot.Columns one for one, left to right.
            for (const TExportColumn& column : std::as_const(grid.Columns))
                out.Values.append(row.Value(column.FieldName));
            snapshot.Rows.append(std::move(out));
        });
    }

    const auto fixMarker =
        std::find_if(map.Markers.begin(), map.Markers.end(), [](const auto& marker) {
            return marker->DataInteger() == TMapOverlays::FixMarkerTag && marker->Visible();
        });
    // The ellipse is found by tag alone but is kept only with a visible fix marker, so a hidden
    // estimate exports nothing.
    const auto ellipse =
        std::find_if(map.Polygons.begin(), map.Polygons.end(), [](const auto& polygon) {
            return polygon->DataInteger() == TMapOverlays::FixMarkerTag;
        });
    if (fixMarker != map.Markers.end()) {
        TExportFix fix;
        fix.Position = (*fixMarker)->Coordinate();
        fix.Summary = (*fixMarker)->Title();
        if (ellipse != map.Polygons.end()) {
            fix.Ellipse = (*ellipse)->Coordinates();
            fix.StrokeColor = (*ellipse)->StrokeColor();
            fix.FillColor = (*ellipse)->FillColor();
            fix.FillOpacityPercent = (*ellipse)->FillOpacityPercent();
        }
        snapshot.Fix = std::move(fix);
    }
    return snapshot;
}
