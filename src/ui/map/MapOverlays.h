// What the main window puts on its map and when: the station ("unit") markers, the bearing
// lines of the selected bearings, the selected intersections with their two bearing lines,
// the info boxes, and the four ribbon controls that act on the map. The window owns one
// instance over its map, the units query and its two lower grids, and calls these methods
// from its handlers; nothing here needs a display.
//
// Each item goes on the map in the layer of its kind: station markers in the stations
// layer, a bearing's marker and line in the bearings layer, an intersection's in the
// intersections layer, the estimate in the fix layer (MapLayer*.h).
//
// The map's own first view is the operating area widened to every station shown, and the
// centre action fits that area widened to what is drawn too, so that nothing drawn is left
// outside the view.
//
// Database text goes into the info boxes escaped for HTML (the markup of the boxes is ours)
// and into the titles as plain text. A selected row without a position or a bearing is left
// out rather than drawn at (0, 0); each redraw reports how many it left out
// (StatusTextChanged). A station without a position gets no marker.
//
// Two additions, both off until the window turns them on, leave the above untouched while
// off: the fix estimate (each bearings redraw also draws the estimated position and its 95 %
// error ellipse, from the bearings the fix model holds) and the station colours (bearing
// lines, station rings, intersection lines in the colours of their stations (one colour
// per station in every view, see StationColors.h), edged to read on any tiles, a legend,
// and each station's name once as a label beside its first info box; the names are those
// of the units list as last read for the station markers, else the row's own).
//
// A third addition, large selections as a raster, off until the window turns it on: a
// bearings redraw of more than RasterThreshold drawable rows draws their lines as one
// raster layer (TSelectionRaster; same length, great circles and colours) and says so in
// the status bar; a smaller one draws vector lines as ever. Either way each station gets
// one marker (its info box counts its bearings), not one per bearing. The raster keeps of
// each bearing only its place among the selected rows: a click's info box and the exports
// read the row again, so drawing builds no text per bearing.
#pragma once

#include "geo/DestinationPoint.h"
#include "ui/map/FixModel.h"
#include "ui/map/SelectionRaster.h"
#include "ui/map/StationColors.h"
#include "ui/map/WebMap.h"

#include <QHash>
#include <QSet>
#include <map>

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TDbQuery;
class TDataRow;
class TDataRowSelection;

// Icon URLs of the markers, on the configured icon host; the map page serves them from
// its bundle, so they show without a network.
QString AntennaIconURL();
QString PlaneIconURL();

class TMapOverlays : public QObject {
    Q_OBJECT

public:
    // Tags (DataInteger) of the items this window puts on the map; other markers keep 0.
    static constexpr int UnitMarkerTag = 555;
    static constexpr int LodvarLineTag = 6;
    static constexpr TColor LodvarLineColor = clBlue; // RGB #0000FF
    static constexpr int LodvarLineWidth = 3;         // pixels
    static constexpr int FixMarkerTag = 557;
    static constexpr TColor FixEllipseColor = 0x00FFFFFF; // white: none of the stations' colours
    static constexpr int FixEllipseVertices = 72;
    // The rectangle that the centre-map action fits the view to, degrees.
    static constexpr TCoordinate OperatingAreaNorthEast{55.15242200298276, 47.00449557216678};
    static constexpr TCoordinate OperatingAreaSouthWest{45.3473299028322, 23.950354756230258};
    // Bearings beyond which a selection goes raster. Measured with bench_Map (40 stations,
    // 200 km lines, 790 x 900 view, this 2-core machine under a load of 3-5): the vector
    // lines drew in 1.37-1.80 s at 4,000 bearings and 1.61-2.40 s at 5,000; the raster
    // draws its first view in 0.12-0.23 s at 10,000 and 0.21 s at 100,000.
    static constexpr int RasterThreshold = 4000;
    // Opacity of the raster's lightest lines (one bearing), 0..1: still plain beside the
    // vector path's opaque lines.
    static constexpr float RasterAlphaFloor = 0.7f;

    // showUnitsChecked and showInfoChecked read the check boxes "Показати МРПК" and
    // "Інфо маркерів" at the moment they matter. The grids give their selected rows top to
    // bottom; qUnits is opened on first use and then kept open.
    TMapOverlays(TWebMap& map, TDbQuery& qUnits, const TDataRowSelection& lodvars,
                 const TDataRowSelection& intersections, std::function<bool()> showUnitsChecked,
                 std::function<bool()> showInfoChecked, QObject* parent = nullptr);

    // Length of every bearing line drawn from now on, metres.
    double LodvarDistance() const noexcept { return FLodvarDistance; }

    // Adds a complete set of station markers (tag 555). Errors are shown in a message box;
    // the markers added before the error stay.
    void ShowUnitMarkers();
    // Hides every station marker and its info box; nothing is removed.
    void HideUnitMarkers();
    // An empty icon URL means the plane icon; the info box only with the info toggle on.
    void AddMapMarker(double latitude, double longitude, const QString& title,
                      const QString& iconURL, int tag, const QString& infoHtml);
    void ClearMapOverlays();
    // A station marker and its bearing line; ABearing in whole degrees clockwise from north.
    void DrawLodvar(const QString& title, int bearing, double latitude, double longitude,
                    const QString& infoHtml);
    // An intersection marker and the bearing lines of its two stations (no station markers).
    void DrawIntersection(const QString& title, const QString& infoHtml,
                          const TCoordinate& intersection, const TCoordinate& station1,
                          int bearing1, const TCoordinate& station2, int bearing2);
    // Draw one grid row; false when the row lacks a position or a bearing and was left out.
    // A value that is no number raises EConvertError.
    bool PlotLodvarRow(const TDataRow& row);
    bool PlotIntersectionRow(const TDataRow& row);
    // Fits the view to the operating area, widened to hold every station and item shown.
    void FitOperatingArea();
    // North-east and south-west corners of that area, degrees.
    std::pair<TCoordinate, TCoordinate> OperatingArea() const;

    // Handlers of the window's controls.
    void tvLodvarsSelectionChanged();
    void tvIntersectionsSelectionChanged();
    void cbShowUnitsPropertiesEditValueChanged();
    void cbShowIntersectionInfoPropertiesEditValueChanged();
    void edLodvarDistPropertiesEditValueChanged(double metres);
    void actCenterMapExecute();
    // The map steps of the window's show, after its first refresh of the commands:
    // the station markers (toggle on), the operating area, then the bearing distance.
    void FormShow(double lodvarDistanceMetres);

    // The status-bar text after a redraw that left n selected rows out; empty for 0.
    static QString SkippedRowsText(int count);

    // The fix estimate: the model the panel shows; with it on, every bearings redraw feeds
    // it the drawn bearings and draws its estimate. Turning it on or off, changing the
    // standard deviation or leaving a bearing out redraws the bearings if they are shown.
    TFixModel& FixModel() noexcept { return FFixModel; }
    bool FixEnabled() const noexcept { return FFixEnabled; }
    void SetFixEnabled(bool on);
    void SetBearingSigma(double degrees);
    // Station colours, legend and labels.
    bool StationColorsEnabled() const noexcept { return FStationColors; }
    void SetStationColorsEnabled(bool on);
    // Where each station's colour comes from, one for every view.
    TStationColors& StationColorSource() noexcept { return FStationColorSource; }
    // Large selections as a raster. The threshold is RasterThreshold unless set.
    bool RasterForLargeSelections() const noexcept { return FRasterLarge; }
    void SetRasterForLargeSelections(bool on);
    void SetRasterThreshold(int bearings) noexcept { FRasterThreshold = bearings; }
    TSelectionRaster& SelectionRaster() noexcept { return FRaster; }
    // The status-bar text of a selection of n bearings drawn as a raster.
    static QString RasterStatusText(int count);
    // Icon of the estimated position (a cross-hair drawn in the page).
    static QString FixIconURL();

    // What the last redraw drew, for exports: the grid whose selected rows the map shows,
    // and for each row drawn its place among the selected rows (0: the topmost) and the
    // map items it made (its marker, then its bearing lines in a run of Polylines).
    enum class TShown { Nothing, Lodvars, Intersections };
    TShown Shown() const noexcept { return FShown; }
    struct TDrawnRow {
        int Selected = 0;
        int Marker = 0;
        int FirstLine = 0;
        int LineCount = 0;
        QString Title;       // the row's own where its marker stands for its station; else empty
        bool Raster = false; // its line is drawn in the raster layer (RasterLineOf), not a Polyline
    };
    const std::vector<TDrawnRow>& DrawnRows() const noexcept { return FDrawnRows; }
    // A drawn row of the raster (its place among the selected rows) as the vector path
    // would have drawn it: the row's title and its line (geodesic, from the station to
    // DestinationPoint at the raster's length, in its station's colour). None when no
    // raster is shown or the row is no longer the bearing it drew.
    struct TRasterLine {
        QString Title;
        TCoordinate Station; // degrees
        TCoordinate End;     // degrees
        TColor Color = LodvarLineColor;
        int WidthPixels = LodvarLineWidth;
    };
    std::optional<TRasterLine> RasterLineOf(const TDataRow& row, int place) const;

signals:
    // After each redraw: SkippedRowsText of the rows it could not draw (empty: all drawn).
    void StatusTextChanged(const QString& text);

private:
    // Clears the map, optionally puts the units back, draws the selected rows of the grid
    // and centres on the last marker.
    void Redraw(const TDataRowSelection& grid, bool (TMapOverlays::*plotRow)(const TDataRow&),
                bool withUnits);
    void AddLodvarLine(const TMapLayerKind& layer, const TCoordinate& station, int bearing);
    // What a bearing row shows; none without a position or a bearing.
    struct TLodvarRowView {
        TCoordinate Station;
        int Bearing = 0; // degrees, clockwise from north
        QString ArmName, Title, Info;
    };
    std::optional<TLodvarRowView> ViewOfLodvarRow(const TDataRow& row) const;
    void AddFixInput(const TDataRow& row, const TLodvarRowView& view);
    // With the raster addition on: the row's vector line under one marker per station.
    bool PlotLodvarRowPerStation(const TDataRow& row);
    // The same into the raster being made: reads only the position and the bearing.
    bool PlotLodvarRowIntoRaster(const TDataRow& row);
    // The station's marker in this redraw, added on first sight (named by the row's arm).
    struct TStationOnMap;
    TStationOnMap& StationMarker(const TCoordinate& station, const TDataRow& row);
    // The info box of the bearing of the raster's set at index i; empty when the grid's
    // row there is no longer the bearing drawn.
    QString RasterInfo(const TBearingSet& set, size_t i) const;
    // Whether the row's view is still the set's bearing i: its station and its degree.
    static bool IsBearingOf(const TLodvarRowView& view, const TBearingSet& set, size_t i);
    void ShowRaster();
    // The word before a bearing in titles and info boxes.
    static QString BearingWord();
    // The last redraw again, for a change of an addition's settings.
    void RedrawLast();
    void DrawFix();
    // The station's row of the legend, added once; its name from the units list if known.
    TMapLegendEntry ListStation(const TCoordinate& station, const QString& fallbackName);
    // Colours on: the station's ring, label and legend row. Off: nothing.
    void MarkStation(TMapMarker& marker, const TCoordinate& station, const QString& fallbackName);
    TColor LineColor(const TCoordinate& station);
    QString StationName(const QString& key, const QString& fallbackName) const;

    TWebMap& FMap;
    TDbQuery& FUnits;
    const TDataRowSelection& FLodvars;
    const TDataRowSelection& FIntersections;
    std::function<bool()> FShowUnitsChecked;
    std::function<bool()> FShowInfoChecked;
    double FLodvarDistance = 0;

    TShown FShown = TShown::Nothing;
    std::vector<TDrawnRow> FDrawnRows;
    TFixModel FFixModel;
    bool FFixEnabled = false;
    std::vector<TFixInput> FFixInputs; // the bearings of the redraw in progress
    bool FStationColors = false;
    QHash<QString, QString> FStationNames; // key -> name, from the units list
    QVector<TMapLegendEntry> FLegend;      // of the redraw in progress
    TStationColors FStationColorSource;
    QSet<QString> FLabelled; // station keys labelled in this redraw
    bool FRasterLarge = false;
    int FRasterThreshold = RasterThreshold;
    int FRowMarker = 0; // the marker of the row just plotted
    QString FRowTitle;  // its title, where the marker is its station's
    int FRowPlace = 0;  // its place among the selected rows (0: the topmost)
    // With the addition on, per station drawn: its marker, its bearings and its lines'
    // colour, keyed by its position in whole micro-degrees (as StationKey rounds it).
    struct TStationOnMap {
        int Marker = 0;
        int Bearings = 0;
        TColor LineColor = LodvarLineColor;
        int InRaster = -1; // its index among the raster's stations, -1 before its first bearing
    };
    std::map<std::pair<qint64, qint64>, TStationOnMap> FStations;
    std::unique_ptr<TBearingSetBuilder> FRasterBuild; // the selection being made into a raster
    TSelectionRaster FRaster;
};
