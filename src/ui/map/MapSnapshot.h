// What the map shows, taken apart for export: the drawn rows of the grid whose selection
// the map shows (each with its marker, its bearing lines as drawn and its values in the
// grid's shown columns; a row drawn into the selection's raster carries the line the vector
// path draws for it), the visible station markers, and the fix estimate with its error
// ellipse while that is drawn. Taken from the map model, the window's map operations and
// the grids, never from the page, so a file holds exactly what the map was sent, but for
// markers at a position no reader can place (not a number, beyond a pole or beyond ±180°):
// those are left out and counted, as the map leaves out rows without a position.
#pragma once

#include "geo/GreatCirclePath.h"
#include "ui/map/WebMap.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

class TDataRowSelection;
class TMapOverlays;

// A column as the grid shows it.
struct TExportColumn {
    QString FieldName;
    QString Caption; // the grid's header text; the field name when the header has none
};

// A grid as exports read it: its selection and its shown columns, left to right.
struct TExportGrid {
    const TDataRowSelection& Selection;
    QVector<TExportColumn> Columns;
};

struct TExportLine {
    TCoordinate Station;       // degrees
    TCoordinate End;           // degrees; longitude not normalised
    double BearingDegrees = 0; // clockwise from north
    TColor Color = clBlue;
    int WidthPixels = 1;
    QVector<TPath> Path; // as drawn: along the great circle, cut at the antimeridian
};

struct TExportRow {
    TCoordinate At; // the row's marker: a bearing's station, an intersection's position
    QString Title;  // the marker's hover text, plain
    QVector<TExportLine> Lines;
    QVector<QVariant> Values;          // per column of the snapshot; invalid for NULL
    std::optional<TColor> MarkerColor; // its station's colour, with station colours on
};

struct TExportMarker {
    TCoordinate At;
    QString Title;
    std::optional<TColor> Color; // the station's colour, with station colours on
};

struct TExportFix {
    TCoordinate Position;
    QString Summary;
    QVector<TCoordinate> Ellipse; // its outline, not closed
    TColor StrokeColor = clRed;
    TColor FillColor = clRed;
    int FillOpacityPercent = 0;
};

struct TMapSnapshot {
    enum class TKind { None, Bearings, Intersections };
    TKind Kind = TKind::None;
    QVector<TExportColumn> Columns; // of the grid the rows come from
    QVector<TExportRow> Rows;
    QVector<TExportMarker> Units;
    std::optional<TExportFix> Fix;
    int LeftOutMarkers = 0; // stations and rows at a position no reader can place

    bool IsEmpty() const { return Rows.isEmpty() && Units.isEmpty() && !Fix; }
};

// What the operator is told when a file was written without such markers.
QString LeftOutMarkersText(int count);

// Raises Exception when a row's value cannot be read (a grid lost a column).
TMapSnapshot TakeMapSnapshot(const TWebMap& map, const TMapOverlays& overlays,
                             const TExportGrid& lodvars, const TExportGrid& intersections);
