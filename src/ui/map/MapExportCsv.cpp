#include "ui/map/MapExport.h"
#include "ui/map/MapExportText.h"

#include <QRegularExpression>

using namespace MapExportText;

namespace {

// Quoted when it holds a quote, a separator a spreadsheet may split on (the comma; the
// semicolon, Excel's list separator where the decimal mark is a comma; the tab) or a line
// break; quotes doubled.
QString Field(const QString& text) {
    static const QRegularExpression special(QStringLiteral("[\",;\t\r\n]"));
    if (!text.contains(special))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Database text that a spreadsheet would run as a formula is kept as text by an apostrophe,
// as spreadsheets themselves mark text: at its start and at the start of every piece a
// spreadsheet might split it into (after a separator or a line break). Control codes go
// first, so that none hides a formula's first character.
QString SafeText(const QVariant& value) {
    const QString text = PlainText(CellText(value));
    if (value.typeId() != QMetaType::QString)
        return text;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    static const QString separators = QStringLiteral(",;\t\r\n");
    QString safe;
    safe.reserve(text.size());
    bool pieceStarts = true;
    for (const QChar c : text) {
        if (pieceStarts && formulaStarts.contains(c))
            safe += QLatin1Char('\'');
        safe += c;
        pieceStarts = separators.contains(c);
    }
    return safe;
}

void Record(QString& out, const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields)
        quoted << Field(field);
    out += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace

QByteArray CsvOf(const TMapSnapshot& snapshot) {
    QString out;
    QStringList header{QStringLiteral("kind")};
    for (const TExportColumn& column : snapshot.Columns)
        header << column.Caption;
    if (snapshot.Kind != TMapSnapshot::TKind::None)
        header << LineColumns(snapshot);
    Record(out, header);
    const QString kind = RowKind(snapshot);
    for (const TExportRow& row : snapshot.Rows) {
        QStringList fields{kind};
        for (qsizetype c = 0; c < snapshot.Columns.size(); ++c)
            fields << (c < row.Values.size() ? SafeText(row.Values[c]) : QString());
        Record(out, fields + LineValues(row));
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}
