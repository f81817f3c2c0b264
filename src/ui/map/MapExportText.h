// Pieces the export writers share: colours, coordinates and cell values as text.
#pragma once

#include "ui/map/MapSnapshot.h"

#include <QString>
#include <QVariant>

namespace MapExportText {

// "#rrggbb" of a colour $00BBGGRR.
QString CssColor(TColor color);
// Degrees as decimal text with at most seven decimals (about a centimetre), no exponent.
QString DegreesText(double degrees);
// A cell as its grid shows it, but with its line breaks kept; empty for NULL.
QString CellText(const QVariant& value);
// "bearing" or "intersection": the kind of the snapshot's rows.
QString RowKind(const TMapSnapshot& snapshot);
// The drawn end points' column names of a row kind, for CSV: station and end of each line.
QStringList LineColumns(const TMapSnapshot& snapshot);
QStringList LineValues(const TExportRow& row);

} // namespace MapExportText
