#include "ui/map/MapExport.h"
#include "ui/map/MapExportText.h"

using namespace MapExportText;

namespace {

// Quoted when it holds a quote, a comma or a line break; quotes doubled.
QString Field(const QString& text) {
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(',')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Database text that a spreadsheet would run as a formula is kept as text by a leading
// apostrophe, as spreadsheets themselves mark text.
QString SafeText(const QVariant& value) {
    const QString text = CellText(value);
    if (value.typeId() == QMetaType::QString && !text.isEmpty() &&
        QStringLiteral("=+-@\t\r").contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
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
