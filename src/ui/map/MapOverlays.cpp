/*
 * Draws the selected rows of the bearings grid (FLodvars) or the intersections grid onto the web
 * map. It adds markers, bearing lines, a fix ellipse and a station legend, and station markers
 * come from the units query. Each selection change goes through Redraw, which clears everything
 * inside one map update. Redraw then picks a plot method per row and records what each drawn row
 * added in FDrawnRows. Afterwards it adds station info boxes, the raster, the fix estimate and the
 * centre. The legend, labelled stations and station-by-position table are rebuilt on every redraw.
 * Setting changes store a flag and redraw whichever grid was last shown.
 */
#include "ui/map/MapOverlays.h"

#include "LodvarSiteConfig.h"
#include "data/uDMFields.h"
#include "data/uDataRow.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "ui/map/MapLayerBearings.h"
#include "ui/map/MapLayerFix.h"
#include "ui/map/MapLayerIntersections.h"
#include "ui/map/MapLayerStations.h"
#include "ui/map/StationColors.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ranges>

namespace {

using namespace DMFields;

// NULL reads as empty text.
QString TextOf(const TDataRow& row, const QString& field) {
    // An invalid or null QVariant both give an empty string instead of the text "null" or a
    // default.
    const QVariant value = row.Value(field);
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// NULL, NaN and infinities read as no position: such a point cannot be drawn.
std::optional<TCoordinate> PositionOf(const TDataRow& row,
                                      const TColumn<TFieldClass::Float>& latitude,
                                      const TColumn<TFieldClass::Float>& longitude) {
    const std::optional<double> lat = latitude.Value(row);
    const std::optional<double> lng = longitude.Value(row);
    // Both coordinates must be present and finite; one missing or NaN half drops the whole point.
    if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng)) {
        return std::nullopt;
    }
    return TCoordinate{*lat, *lng};
}

// The layer a marker of the design's tags belongs to.
const TMapLayerKind& LayerOfTag(int tag) {
    // The same tag is stored on the marker by AddMapMarker, which is how HideUnitMarkers later
    // finds the unit markers.
    switch (tag) {
    case TMapOverlays::UnitMarkerTag:
        return StationsLayer();
    case TMapOverlays::FixMarkerTag:
        return FixLayer();
    default:
        return OverlayLayer();
    }
}

// A bearing of 360 or more turns as far as its remainder: the raster's lines are whole
// degrees within 0..359, and the vector line lies on the same great circle.
int RasterDegrees(int bearing) {
    // C++ % keeps the dividend's sign, so -10 % 360 is -10. Adding 360 and taking % 360 again
    // gives 350, and 725 gives 5.
    return ((bearing % 360) + 360) % 360;
}

QString IconURL(const char* path) {
    return QStringLiteral("https://") + QString::fromUtf8(SiteConfig::IconHost) +
           QLatin1String(path);
}

} // namespace

QString AntennaIconURL() {
    return IconURL("/icons8-antenna-30-grey.png");
}

QString PlaneIconURL() {
    return IconURL("/icons8-plane-50.png");
}

QString TMapOverlays::FixIconURL() {
    // Inline, so it needs neither the icon host nor the bundle: a white cross-hair ringed
    // in black, to stand out on the base map, the tiles and the station colours alike.
    static const QString url =
        QStringLiteral("data:image/svg+xml;base64,") +
        QString::fromLatin1(
            QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' "
                              "viewBox='0 0 32 32'><g fill='none' stroke-linecap='round'>"
                              "<g stroke='#000' stroke-width='5'><circle cx='16' cy='16' r='8'/>"
                              "<path d='M16 2v8M16 22v8M2 16h8M22 16h8'/></g>"
                              "<g stroke='#fff' stroke-width='2.5'><circle cx='16' cy='16' r='8'/>"
                              "<path d='M16 2v8M16 22v8M2 16h8M22 16h8'/></g></g></svg>")
                .toBase64());
    // Static, so the SVG is encoded once and the same string is returned afterwards.
    return url;
}

TMapOverlays::TMapOverlays(TWebMap& map, TDbQuery& qUnits, const TDataRowSelection& lodvars,
                           const TDataRowSelection& intersections,
                           std::function<bool()> showUnitsChecked,
                           std::function<bool()> showInfoChecked, QObject* parent)
    : QObject(parent), FMap(map), FUnits(qUnits), FLodvars(lodvars), FIntersections(intersections),
      FShowUnitsChecked(std::move(showUnitsChecked)), FShowInfoChecked(std::move(showInfoChecked)) {
    // Leaving a bearing out of the fix changes the estimate, so the bearings view is redrawn, but
    // only while the fix is on and the bearings grid is the one shown.
    connect(&FFixModel, &TFixModel::LeftOutChanged, this, [this] {
        if (FFixEnabled && FShown == TShown::Lodvars) {
            try { // the rows drew a moment ago; still, no exception leaves a signal
                tvLodvarsSelectionChanged();
            } catch (const Exception& e) {
                ShowStandardError(e.Message());
            }
        }
    });
}

void TMapOverlays::ShowUnitMarkers() {
    // The whole units pass becomes one page update.
    const TMapUpdate update(FMap);
    try {
        ForEachUnit(FUnits, [this](const TUnitRow& unit) {
            // A unit without both coordinates gets no marker and no station name.
            if (!unit.Latitude || !unit.Longitude) {
                return;
            }
            const TCoordinate at{*unit.Latitude, *unit.Longitude};
            AddMapMarker(at.Latitude, at.Longitude, unit.Name, AntennaIconURL(), UnitMarkerTag,
                         unit.Name.toHtmlEscaped());
            // This name table survives ClearMapOverlays, so later bearing rows use unit names even
            // after a redraw.
            FStationNames.insert(StationKey(at), unit.Name);
            // Last() is the marker AddMapMarker just appended.
            MarkStation(FMap.Markers.Last(), at, unit.Name);
        });
    } catch (const Exception& e) {
        ShowMessage(tr("Error while creating Units' markers: \r") + e.Message());
    } catch (const std::exception& e) {
        ShowMessage(tr("Error while creating Units' markers: \r") +
                    QString::fromLocal8Bit(e.what()));
    }
}

void TMapOverlays::HideUnitMarkers() {
    const TMapUpdate update(FMap); // one page update for the whole set
    const int count = FMap.Markers.Count();
    for (int i = 0; i < count; ++i) {
        TMapMarker& marker = FMap.Markers[i];
        // Unit markers are found by tag and only hidden, not removed, so showing them again adds a
        // second set.
        if (marker.DataInteger() == UnitMarkerTag) {
            marker.SetVisible(false);
            if (TMapOverlayView* info = marker.OverlayView()) {
                info->SetVisible(false);
            }
        }
    }
}

void TMapOverlays::AddMapMarker(double latitude, double longitude, const QString& title,
                                const QString& iconURL, int tag, const QString& infoHtml) {
    // An empty icon URL falls back to the plane icon.
    TMapMarker& marker =
        FMap.AddMarker({latitude, longitude}, title, iconURL.isEmpty() ? PlaneIconURL() : iconURL,
                       LayerOfTag(tag));
    marker.SetDataInteger(tag);
    // The info box exists only if the option is on when the marker is made. The info toggle later
    // only shows or hides existing boxes.
    if (FShowInfoChecked()) {
        marker.AddOverlayView(infoHtml);
    }
}

void TMapOverlays::ClearMapOverlays() {
    // Everything below is reset together because FStations and FDrawnRows hold indices into the
    // marker and polyline collections just cleared.
    FMap.Markers.Clear();
    FMap.Polylines.Clear();
    // Only the additions make polygons and a legend: without them nothing more is sent.
    if (!FMap.Polygons.IsEmpty()) {
        FMap.Polygons.Clear();
    }
    FLegend.clear();
    // The emptied legend is sent so the page drops the old one.
    FMap.SetLegend(FLegend);
    FLabelled.clear();
    FDrawnRows.clear();
    FStations.clear();
    // A raster from the previous redraw would otherwise stay on top of the new vector lines.
    FRaster.Hide();
}

TColor TMapOverlays::LineColor(const TCoordinate& station) {
    // With station colours off, every line takes the single LodvarLineColor.
    return FStationColors ? FStationColorSource.ColorOf(StationKey(station)) : LodvarLineColor;
}

// The units list as last read for the station markers; before that, the row's own name.
QString TMapOverlays::StationName(const QString& key, const QString& fallbackName) const {
    const QString known = FStationNames.value(key);
    return known.isEmpty() ? fallbackName : known;
}

TMapLegendEntry TMapOverlays::ListStation(const TCoordinate& station, const QString& fallbackName) {
    const QString key = StationKey(station);
    // The legend is resent only when a new entry is appended, so repeated stations cost no page
    // message.
    const TMapLegendEntry entry{StationName(key, fallbackName), FStationColorSource.ColorOf(key)};
    if (!FLegend.contains(entry)) {
        FLegend.append(entry);
        FMap.SetLegend(FLegend);
    }
    return entry;
}

// One name per station: a station marker's info box already names it, and of several
// markers of one station only the first is labelled.
void TMapOverlays::MarkStation(TMapMarker& marker, const TCoordinate& station,
                               const QString& fallbackName) {
    // With station colours off, a marker gets no ring, no label and no legend row.
    if (FStationColors) {
        const TMapLegendEntry entry = ListStation(station, fallbackName);
        marker.SetRingColor(entry.Color);
        const QString key = StationKey(station);
        // FLabelled is emptied by ClearMapOverlays, so the first marker of each station is
        // labelled again on each redraw.
        if (marker.DataInteger() != UnitMarkerTag && !FLabelled.contains(key)) {
            FLabelled.insert(key);
            marker.SetLabel(entry.Name);
        }
    }
}

void TMapOverlays::AddLodvarLine(const TMapLayerKind& layer, const TCoordinate& station,
                                 int bearing) {
    // The line runs FLodvarDistance metres from the station along the bearing. A changed distance
    // applies only from the next redraw.
    const TCoordinate end = DestinationPoint(station, bearing, FLodvarDistance);
    TMapPolyline& line = FMap.AddPolyline({station, end}, false, layer);
    line.SetDataInteger(LodvarLineTag);
    line.SetStrokeColor(LineColor(station));
    line.SetStrokeWidth(LodvarLineWidth);
    line.SetGeodesic(true);
    line.SetOutlined(FStationColors); // a palette colour may be light: edged to read anywhere
}

void TMapOverlays::DrawLodvar(const QString& title, int bearing, double latitude, double longitude,
                              const QString& infoHtml) {
    const TMapUpdate update(FMap);
    TMapMarker& marker =
        FMap.AddMarker({latitude, longitude}, title, AntennaIconURL(), BearingsLayer());
    if (FShowInfoChecked()) {
        marker.AddOverlayView(infoHtml);
    }
    AddLodvarLine(BearingsLayer(), {latitude, longitude}, bearing);
}

void TMapOverlays::DrawIntersection(const QString& title, const QString& infoHtml,
                                    const TCoordinate& intersection, const TCoordinate& station1,
                                    int bearing1, const TCoordinate& station2, int bearing2) {
    const TMapUpdate update(FMap);
    // The two bearing lines start at their stations, not at the intersection marker.
    TMapMarker& marker = FMap.AddMarker(intersection, title, PlaneIconURL(), IntersectionsLayer());
    if (FShowInfoChecked()) {
        marker.AddOverlayView(infoHtml);
    }
    AddLodvarLine(IntersectionsLayer(), station1, bearing1);
    AddLodvarLine(IntersectionsLayer(), station2, bearing2);
}

std::optional<TMapOverlays::TLodvarRowView>
TMapOverlays::ViewOfLodvarRow(const TDataRow& row) const {
    // All fields are read before the check. Only a missing station position or bearing rejects the
    // row; empty arm names and notes are allowed.
    const auto station = PositionOf(row, Lodvars::UnitLatitude, Lodvars::UnitLongitude);
    const QString armName = TextOf(row, Lodvars::ArmName.FieldName());
    const auto bearing = Lodvars::Bearing.Value(row);
    const QString note = TextOf(row, Lodvars::Note.FieldName());
    if (!station || !bearing) {
        return std::nullopt;
    }
    const QString b = QString::number(*bearing);
    const QString word = BearingWord();
    // The info box is HTML, so each text field is escaped; the bearing is a plain number and goes
    // in as is. The title stays plain text for the marker's tooltip.
    const QString info = QStringLiteral("<b><font color=\"red\">") + armName.toHtmlEscaped() +
                         QStringLiteral("</font></b> ") + word.toHtmlEscaped() +
                         QStringLiteral("<b>") + b + QStringLiteral("</b>|") +
                         note.toHtmlEscaped() + QStringLiteral("<br>");
    const QString title = armName + QStringLiteral(" | ") + word + b + QStringLiteral(" | ") + note;
    return TLodvarRowView{*station, *bearing, armName, title, info};
}

void TMapOverlays::AddFixInput(const TDataRow& row, const TLodvarRowView& view) {
    if (!FFixEnabled) {
        return;
    }
    // The fallback number is the count of inputs gathered so far; for example, an id-less row
    // after two inputs gets "#2".
    QString key = TextOf(row, Lodvars::Id.FieldName());
    if (key.isEmpty()) { // no record id: its place in the selection stands in
        key = QLatin1Char('#') + QString::number(FFixInputs.size());
    }
    // The label reads like "Arm 45°", with the arm name, the bearing and a degree sign.
    FFixInputs.push_back(
        {key, view.ArmName + QLatin1Char(' ') + QString::number(view.Bearing) + QStringLiteral("°"),
         view.Station, double(view.Bearing)});
}

bool TMapOverlays::PlotLodvarRow(const TDataRow& row) {
    // One marker and one line per row.
    const std::optional<TLodvarRowView> view = ViewOfLodvarRow(row);
    if (!view) {
        return false;
    }
    DrawLodvar(view->Title, view->Bearing, view->Station.Latitude, view->Station.Longitude,
               view->Info);
    // Last() is the marker DrawLodvar just added.
    MarkStation(FMap.Markers.Last(), view->Station, view->ArmName);
    AddFixInput(row, *view);
    return true;
}

TMapOverlays::TStationOnMap& TMapOverlays::StationMarker(const TCoordinate& station,
                                                         const TDataRow& row) {
    // Rows whose stations round to the same micro-degree pair share one marker and one table
    // entry.
    const std::pair<qint64, qint64> key = StationMicroDegrees(station);
    const auto found = FStations.find(key);
    if (found != FStations.end()) {
        return found->second;
    }
    const QString arm = TextOf(row, Lodvars::ArmName.FieldName());
    // The count before AddMarker is the new marker's index; it stays valid until ClearMapOverlays.
    const int index = FMap.Markers.Count();
    FMap.AddMarker(station, arm, AntennaIconURL(), BearingsLayer());
    MarkStation(FMap.Markers.Last(), station, arm);
    // The line colour is fixed by the station's first row.
    return FStations.emplace(key, TStationOnMap{index, 0, LineColor(station)}).first->second;
}

bool TMapOverlays::PlotLodvarRowPerStation(const TDataRow& row) {
    const std::optional<TLodvarRowView> view = ViewOfLodvarRow(row);
    if (!view) {
        return false;
    }
    TStationOnMap& station = StationMarker(view->Station, row);
    // Overrides the default Redraw set, which is the index of a marker this path did not add, so
    // FDrawnRows points at the shared station marker.
    FRowMarker = station.Marker;
    // The per-row path leaves the title empty; this path records it because the shared marker
    // carries the first row's arm name, not this row's title.
    FRowTitle = view->Title;
    AddLodvarLine(BearingsLayer(), view->Station, view->Bearing);
    // The count appears later in the station's info box.
    ++station.Bearings;
    AddFixInput(row, *view);
    return true;
}

bool TMapOverlays::PlotLodvarRowIntoRaster(const TDataRow& row) {
    // The full row view with its HTML is built only when the fix needs it, which keeps large
    // selections cheap.
    const auto at = PositionOf(row, Lodvars::UnitLatitude, Lodvars::UnitLongitude);
    const auto bearing = Lodvars::Bearing.Value(row);
    if (!at || !bearing) {
        return false;
    }
    TStationOnMap& station = StationMarker(*at, row);
    FRowMarker = station.Marker;
    // The station's marker stands for it in the set: one entry per station.
    if (station.InRaster < 0) {
        station.InRaster = FRasterBuild->AddStation(
            station.Marker, FMap.Markers[station.Marker].Title(), at->Latitude, at->Longitude);
    }
    // The row's place is the bearing's id and time: a line's info box is that of its lowest
    // row.
    const int degrees = RasterDegrees(*bearing);
    // If the station could not be added or the bearing is refused, the row counts as skipped,
    // though the station marker stays.
    if (station.InRaster < 0 ||
        !FRasterBuild->AddBearing(FRowPlace, 0, station.InRaster, degrees, FRowPlace, 0)) {
        return false;
    }
    ++station.Bearings;
    if (FFixEnabled) { // the fix panel names each bearing: it takes the row's whole view
        if (const std::optional<TLodvarRowView> view = ViewOfLodvarRow(row)) {
            AddFixInput(row, *view);
        }
    }
    return true;
}

bool TMapOverlays::PlotIntersectionRow(const TDataRow& row) {
    const auto& [side1, side2] = Intersections::Sides;
    const auto at = PositionOf(row, Intersections::Latitude, Intersections::Longitude);
    const auto station1 = PositionOf(row, side1.UnitLatitude, side1.UnitLongitude);
    const auto station2 = PositionOf(row, side2.UnitLatitude, side2.UnitLongitude);
    const auto bearing1 = side1.Bearing.Value(row);
    const auto bearing2 = side2.Bearing.Value(row);
    // The display texts of each side are gathered before the check, even for a row that is then
    // skipped.
    struct TSide {
        QString Unit, Arm, Note, Bearing;
    };
    TSide sides[2];
    for (int k = 0; k < 2; ++k) {
        const Intersections::TSide& columns = Intersections::Sides[k];
        sides[k].Unit = TextOf(row, columns.UnitName.FieldName());
        sides[k].Arm = TextOf(row, columns.ArmName.FieldName());
        sides[k].Note = TextOf(row, columns.Note.FieldName());
    }
    // Any of the five values missing skips the row.
    if (!at || !station1 || !station2 || !bearing1 || !bearing2) {
        return false;
    }
    sides[0].Bearing = QString::number(*bearing1);
    sides[1].Bearing = QString::number(*bearing2);

    QString info;
    QString title;
    const QString word = BearingWord();
    // The sides are joined with <br> in the info box and a line break in the title.
    for (const TSide& s : sides) {
        if (!info.isEmpty()) {
            info += QStringLiteral("<br>");
            title += QStringLiteral("\r\n");
        }
        info += QStringLiteral("<b><font color=\"Green\">") + s.Unit.toHtmlEscaped() +
                QStringLiteral("</font></b> <b><font color=\"red\">") + s.Arm.toHtmlEscaped() +
                QStringLiteral("</font></b> ") + word.toHtmlEscaped() + QStringLiteral("<b>") +
                s.Bearing + QStringLiteral("</b>|") + s.Note.toHtmlEscaped();
        title += s.Unit + QStringLiteral(" | ") + s.Arm + QStringLiteral(" | ") + word + s.Bearing +
                 QStringLiteral(" | ") + s.Note;
    }
    DrawIntersection(title, info, *at, *station1, *bearing1, *station2, *bearing2);
    if (FStationColors) { // the intersection's stations have no markers here, but a legend row
        ListStation(*station1, sides[0].Unit);
        ListStation(*station2, sides[1].Unit);
    }
    return true;
}

QString TMapOverlays::BearingWord() {
    return tr("Пеленг:");
}

// Starts from the configured operating area and widens it to take in every visible marker and
// every polyline vertex. Non-finite points are ignored, and polygons are not counted.
std::pair<TCoordinate, TCoordinate> TMapOverlays::OperatingArea() const {
    TCoordinate ne = OperatingAreaNorthEast;
    TCoordinate sw = OperatingAreaSouthWest;
    const auto hold = [&ne, &sw](const TCoordinate& c) {
        if (std::isfinite(c.Latitude) && std::isfinite(c.Longitude)) {
            ne = {std::max(ne.Latitude, c.Latitude), std::max(ne.Longitude, c.Longitude)};
            sw = {std::min(sw.Latitude, c.Latitude), std::min(sw.Longitude, c.Longitude)};
        }
    };
    for (const auto& marker : FMap.Markers) {
        if (marker->Visible()) {
            hold(marker->Coordinate());
        }
    }
    for (const auto& line : FMap.Polylines) {
        for (const TCoordinate& c : line->Coordinates()) {
            hold(c);
        }
    }
    return {ne, sw};
}

void TMapOverlays::FitOperatingArea() {
    const auto [ne, sw] = OperatingArea();
    FMap.ZoomToBounds(ne, sw);
}

QString TMapOverlays::SkippedRowsText(int count) {
    // Zero or less gives empty text, which clears the status.
    if (count <= 0) {
        return {};
    }
    return count == 1
               ? tr("1 selected row could not be drawn: no position or bearing.")
               : tr("%1 selected rows could not be drawn: no position or bearing.").arg(count);
}

void TMapOverlays::Redraw(const TDataRowSelection& grid,
                          bool (TMapOverlays::*plotRow)(const TDataRow&), bool withUnits) {
    int skipped = 0;
    int drawn = 0;
    {
        // This scope ends the single page update before the status is emitted.
        const TMapUpdate update(FMap);
        ClearMapOverlays();
        // Which grid is shown is decided by the selection's address.
        FShown = &grid == &FLodvars ? TShown::Lodvars : TShown::Intersections;
        // Only the intersections view passes withUnits.
        if (withUnits && FShowUnitsChecked()) {
            ShowUnitMarkers();
        }
        FRasterBuild.reset(); // of a redraw that an unreadable row ended
        // Large-selection mode applies to bearings only. It first switches to one marker per
        // station, and to the raster when the count exceeds the threshold. If the threshold were
        // 1000, 1500 rows would go to the raster and 800 to per-station markers.
        if (FRasterLarge && FShown == TShown::Lodvars) {
            plotRow = &TMapOverlays::PlotLodvarRowPerStation;
            int selected = 0;
            // A counting pass over the selection, before any row is plotted.
            grid.ForEachSelectedRow([&selected](const TDataRow&) { ++selected; });
            if (selected > FRasterThreshold) {
                FRasterBuild = std::make_unique<TBearingSetBuilder>();
                plotRow = &TMapOverlays::PlotLodvarRowIntoRaster;
            }
        }
        FFixInputs.clear();
        FRowPlace = 0;
        grid.ForEachSelectedRow([&](const TDataRow& row) {
            // The default marker index is the next marker to be added, which is the one a per-row
            // plot makes.
            FRowMarker = FMap.Markers.Count();
            FRowTitle.clear();
            const int line = FMap.Polylines.Count();
            if ((this->*plotRow)(row)) {
                ++drawn;
                // The record holds the row's place, its marker, its first new polyline and how
                // many were added, its title, and whether it went into the raster.
                FDrawnRows.push_back({FRowPlace, FRowMarker, line, FMap.Polylines.Count() - line,
                                      FRowTitle, FRasterBuild != nullptr});
            } else {
                ++skipped;
            }
            // The place advances for skipped rows too, so it is the row's position in the
            // selection.
            ++FRowPlace;
        });
        // Station info boxes come after all rows, when each bearing count is final.
        if (!FStations.empty() && FShowInfoChecked()) {
            for (const auto& [key, station] : FStations) {
                TMapMarker& marker = FMap.Markers[station.Marker];
                marker.AddOverlayView(
                    QStringLiteral("<b><font color=\"red\">") + marker.Title().toHtmlEscaped() +
                    QStringLiteral("</font></b> ") + tr("Пеленгів: %L1").arg(station.Bearings));
            }
        }
        if (FRasterBuild) {
            ShowRaster();
        }
        // The fix takes the inputs of all drawn rows at once and is drawn only for bearings.
        if (FFixEnabled && FShown == TShown::Lodvars) {
            FFixModel.SetBearings(FFixInputs);
            DrawFix();
        }
        if (!FMap.Markers.IsEmpty()) {
            // The map centres on the last marker added, and the raster renders around that point
            // first.
            const TCoordinate centre = FMap.Markers.Last().Coordinate();
            FMap.SetCenterCoordinate(centre);
            FRaster.RenderAhead(centre);
        }
    }
    QString status = SkippedRowsText(skipped);
    if (FRaster.Shown()) {
        status = status.isEmpty() ? RasterStatusText(drawn)
                                  : RasterStatusText(drawn) + QLatin1Char(' ') + status;
    }
    emit StatusTextChanged(status);
}

// The lines as the vector path draws them: its length, its great circles, its colours.
void TMapOverlays::ShowRaster() {
    // The builder is consumed here and dropped, so later rows and the next redraw cannot add to a
    // finished set.
    const std::shared_ptr<const TBearingSet> set = FRasterBuild->Finish();
    FRasterBuild.reset();
    TBearingStyle style;
    // Colours are pushed in the set's station order, so each station index in the raster picks its
    // own vector-path colour.
    for (const TBearingStation& station : set->Stations()) {
        style.StationColours.push_back(RgbOf(LineColor({station.Latitude, station.Longitude})));
    }
    style.AlphaFloor = RasterAlphaFloor;
    auto lines = std::make_shared<const TBearingLines>(*set, FLodvarDistance);
    FRaster.Show(std::make_shared<const TBearingLayer>(set, std::move(lines), TLayerFilter{},
                                                       std::move(style)),
                 [this](const TBearingSet& drawn, size_t i) { return RasterInfo(drawn, i); });
}

QString TMapOverlays::RasterInfo(const TBearingSet& set, size_t i) const {
    // The id is the row's place in the selection, as given to AddBearing.
    const qint32 place = set.Id(i);
    std::optional<TLodvarRowView> view;
    int at = 0;
    try { // asked by the page: nothing may leave
        // The selection is walked up to that place, so each info request costs a pass over the
        // rows.
        FLodvars.ForEachSelectedRow([&](const TDataRow& row) {
            if (at++ == place) {
                view = ViewOfLodvarRow(row);
            }
        });
    } catch (const Exception&) {
        return {};
    }
    if (!view || !IsBearingOf(*view, set, i)) {
        return {}; // the grid changed since the raster was drawn
    }
    return view->Info;
}

bool TMapOverlays::IsBearingOf(const TLodvarRowView& view, const TBearingSet& set, size_t i) {
    // A match means the same station to the micro-degree and the same whole degree after
    // RasterDegrees.
    const TBearingStation& station = set.Stations()[set.Station(i)];
    return StationMicroDegrees(view.Station) ==
               StationMicroDegrees({station.Latitude, station.Longitude}) &&
           RasterDegrees(view.Bearing) == set.Degrees(i);
}

std::optional<TMapOverlays::TRasterLine> TMapOverlays::RasterLineOf(const TDataRow& row,
                                                                    int place) const {
    if (!FRaster.Shown()) {
        return std::nullopt;
    }
    // The set holds the drawn rows in their order, each under its place.
    const TBearingSet& set = FRaster.Layer()->Set();
    // Ids ascend with place, so a binary search finds the first id not below it. For example, with
    // ids 0, 2 and 5 and place 2, i is 1.
    const size_t i =
        *std::ranges::partition_point(std::views::iota(size_t{0}, set.Count()),
                                      [&set, place](size_t k) { return set.Id(k) < place; });
    const std::optional<TLodvarRowView> view = ViewOfLodvarRow(row);
    if (i == set.Count() || set.Id(i) != place || !view || !IsBearingOf(*view, set, i)) {
        return std::nullopt;
    }
    const auto station = FStations.find(StationMicroDegrees(view->Station));
    if (station == FStations.end()) {
        return std::nullopt;
    }
    // The end uses the length the raster was built with, not any distance set since.
    return TRasterLine{
        view->Title, view->Station,
        DestinationPoint(view->Station, view->Bearing, FRaster.Layer()->Lines()->LengthMetres()),
        station->second.LineColor, LodvarLineWidth};
}

QString TMapOverlays::RasterStatusText(int count) {
    return tr("Пеленгів на мапі: %L1 — показано растром").arg(count);
}

void TMapOverlays::SetRasterForLargeSelections(bool on) {
    // An unchanged setting causes no redraw.
    if (FRasterLarge == on) {
        return;
    }
    FRasterLarge = on;
    if (FShown == TShown::Lodvars) {
        RedrawLast();
    }
}

// The unit markers are not put back with the bearings, even with their toggle on.
void TMapOverlays::tvLodvarsSelectionChanged() {
    Redraw(FLodvars, &TMapOverlays::PlotLodvarRow, false);
}

void TMapOverlays::tvIntersectionsSelectionChanged() {
    Redraw(FIntersections, &TMapOverlays::PlotIntersectionRow, true);
}

void TMapOverlays::cbShowUnitsPropertiesEditValueChanged() {
    if (FShowUnitsChecked()) {
        ShowUnitMarkers();
    } else {
        HideUnitMarkers();
    }
}

void TMapOverlays::cbShowIntersectionInfoPropertiesEditValueChanged() {
    // Only existing info boxes are shown or hidden; markers made with the option off still have
    // none.
    const bool show = FShowInfoChecked();
    const TMapUpdate update(FMap);
    for (const auto& marker : FMap.Markers) {
        if (TMapOverlayView* info = marker->OverlayView()) {
            info->SetVisible(show);
        }
    }
}

void TMapOverlays::edLodvarDistPropertiesEditValueChanged(double metres) {
    // Only stored; the next redraw uses it.
    FLodvarDistance = metres;
}

void TMapOverlays::actCenterMapExecute() {
    FitOperatingArea();
}

void TMapOverlays::DrawFix() {
    const TFixEstimate& fix = FFixModel.Estimate();
    // No ellipse or marker is drawn unless the estimate is a fix.
    if (!fix.IsFix()) {
        return; // the panel says why; the map shows no guess
    }
    QVector<TCoordinate> outline;
    for (const TCoordinate& c : EllipsePolygon(fix, FixEllipseVertices)) {
        outline.append(c);
    }
    // The ellipse and the marker below both go to the fix layer, and ClearMapOverlays removes them
    // with the rest.
    TMapPolygon& ellipse = FMap.AddPolygon(outline, FixLayer());
    ellipse.SetDataInteger(FixMarkerTag);
    ellipse.SetStrokeColor(FixEllipseColor);
    ellipse.SetFillColor(FixEllipseColor);
    ellipse.SetFillOpacityPercent(15);
    const QString summary = FFixModel.SummaryText();
    AddMapMarker(fix.Position.Latitude, fix.Position.Longitude, summary, FixIconURL(), FixMarkerTag,
                 summary.toHtmlEscaped());
}

void TMapOverlays::RedrawLast() {
    // Nothing is redrawn before either grid has been shown.
    if (FShown == TShown::Lodvars) {
        tvLodvarsSelectionChanged();
    } else if (FShown == TShown::Intersections) {
        tvIntersectionsSelectionChanged();
    }
}

void TMapOverlays::SetFixEnabled(bool on) {
    if (FFixEnabled == on) {
        return;
    }
    FFixEnabled = on;
    // Turning the fix off also empties the model's bearings.
    if (!on) {
        FFixModel.SetBearings({});
    }
    if (FShown == TShown::Lodvars) {
        RedrawLast();
    }
}

void TMapOverlays::SetBearingSigma(double degrees) {
    // An unchanged sigma, or one the model refuses, causes no redraw.
    if (FFixModel.SigmaDegrees() == degrees || !FFixModel.SetSigmaDegrees(degrees)) {
        return;
    }
    if (FFixEnabled && FShown == TShown::Lodvars) {
        RedrawLast();
    }
}

void TMapOverlays::SetStationColorsEnabled(bool on) {
    if (FStationColors == on) {
        return;
    }
    FStationColors = on;
    // Colours affect rings, labels, the legend and lines, so whichever grid is shown is redrawn.
    RedrawLast();
}

void TMapOverlays::FormShow(double lodvarDistanceMetres) {
    // Unit markers come first so that OperatingArea includes them in the home area.
    if (FShowUnitsChecked()) {
        ShowUnitMarkers();
    }
    // The map's own first view, whether or not the page has loaded by now.
    const auto [ne, sw] = OperatingArea();
    FMap.SetHomeArea(ne, sw);
    FitOperatingArea();
    FLodvarDistance = lodvarDistanceMetres;
}
