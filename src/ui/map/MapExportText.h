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
// Text every reader takes: a lone UTF-16 surrogate (half a character, which strict readers
// refuse) becomes U+FFFD, the replacement character.
QString WithoutLoneSurrogates(const QString& text);
// Text for XML and CSV: as above, and without the control codes other than tab, line feed
// and carriage return (XML 1.0 forbids them, spreadsheets show them as junk) and the
// non-characters U+FFFE and U+FFFF.
QString PlainText(const QString& text);
// "bearing" or "intersection": the kind of the snapshot's rows.
QString RowKind(const TMapSnapshot& snapshot);
// The line columns of a row kind, for CSV: station, end and colour ("#rrggbb") of each
// drawn line.
QStringList LineColumns(const TMapSnapshot& snapshot);
QStringList LineValues(const TExportRow& row);

} // namespace MapExportText
