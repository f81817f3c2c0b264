/*
 * Builds what the network view says of its picture from the data, layers and choice it is given:
 * the status bar's summary, the JSON state sent to the page, and the HTML info box of a map click.
 * The functions keep no state between calls, and NetworkTimeText formats each timestamp the others
 * print. Their texts are translated in the context "TNetworkView".
 */
#include "ui/forms/NetworkTexts.h"

#include "ui/map/NetworkTiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Opacity of the density layer's entry in the state's "layers" list; the bearings layer's entry
// uses 1.0.
constexpr float DensityOpacity = 0.85f;

// Formats the colour as "#RRGGBBAA" in lowercase hex, each channel padded to two digits; e.g.
// opaque red 0xFFFF0000 gives "#ff0000ff".
QString CssColour(QRgb colour) {
    return QStringLiteral("#%1%2%3%4")
        .arg(qRed(colour), 2, 16, QLatin1Char('0'))
        .arg(qGreen(colour), 2, 16, QLatin1Char('0'))
        .arg(qBlue(colour), 2, 16, QLatin1Char('0'))
        .arg(qAlpha(colour), 2, 16, QLatin1Char('0'));
}

} // namespace

// Reads the seconds as UTC, so no local time-zone offset moves the shown time; e.g. 0 gives
// "01.01.1970 00:00".
QString NetworkTimeText(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString NetworkSummaryText(const TNetworkData& data, const TNetworkLayers& layers,
                           const TNetworkChoice& choice) {
    const TBearingLayerSummary& summary = layers.Bearings->Summary();
    const qint64 total = qint64(data.Bearings->Count());
    // The short form is used only when the layer shows exactly the data's bearing count; any
    // choice that hides some switches to "показано N з M".
    QString text =
        summary.Shown == total
            ? QCoreApplication::translate("TNetworkView", "Мережа: %L1 пеленгів").arg(total)
            : QCoreApplication::translate("TNetworkView", "Мережа: показано %L1 з %L2 пеленгів")
                  .arg(summary.Shown)
                  .arg(total);
    text += QCoreApplication::translate("TNetworkView", ", %L1 засічок")
                .arg(data.Intersections->Count());
    // Truncated intersections are flagged after their count.
    if (data.Intersections->Truncated())
        text += QCoreApplication::translate("TNetworkView", " (не всі: їх забагато)");
    if (summary.Skipped > 0)
        text += QCoreApplication::translate(
                    "TNetworkView", "; %L1 пеленгів пропущено (немає станції або хибні дані)")
                    .arg(summary.Skipped);
    // Remake sets a window only while the view's time window is on, so the summary names one only
    // then.
    if (choice.Window)
        text += QCoreApplication::translate("TNetworkView", "; вікно %1 – %2")
                    .arg(NetworkTimeText(choice.Window->From), NetworkTimeText(choice.Window->To));
    return text;
}

QByteArray NetworkStateJson(const TNetworkLayers& layers, const TNetworkChoice& choice,
                            int legendZoom) {
    // Each entry is a pair [URL template, opacity], with the bearings first and the density, if
    // any, after them.
    QJsonArray urls;
    // Stays JSON null when there is no bearings layer, or when there is neither density nor a time
    // window.
    QJsonValue legend = QJsonValue::Null;
    if (layers.Bearings) {
        urls.append(QJsonArray{TNetworkTiles::UrlTemplate(layers.Bearings->Key()), 1.0});
        if (layers.Density)
            urls.append(QJsonArray{TNetworkTiles::UrlTemplate(layers.Density->Key()),
                                   double(DensityOpacity)});
        const QString note = choice.Window
                                 ? NetworkTimeText(choice.Window->From) + QStringLiteral(" – ") +
                                       NetworkTimeText(choice.Window->To)
                                 : QString();
        if (layers.Density) {
            QJsonArray rows;
            // One row for each stop of the scale at legendZoom: its value to three significant
            // digits and its colour; e.g. 12.345 becomes "12.3".
            for (const TDensityScale::TStop& stop : layers.Density->Scale(legendZoom).Stops())
                rows.append(
                    QJsonArray{QString::number(stop.PerKm2, 'g', 3), CssColour(stop.Colour)});
            legend = QJsonObject{
                {QStringLiteral("title"),
                 QCoreApplication::translate("TNetworkView", "Щільність засічок, на км²")},
                {QStringLiteral("rows"), rows},
                {QStringLiteral("note"), note}};
        } else if (!note.isEmpty()) {
            // Without density, a legend with no rows is still sent when there is a window, so the
            // page can show the window's time range.
            legend = QJsonObject{{QStringLiteral("title"),
                                  QCoreApplication::translate("TNetworkView", "Часове вікно")},
                                 {QStringLiteral("rows"), QJsonArray()},
                                 {QStringLiteral("note"), note}};
        }
    }
    // The page gets one compact object with the keys "layers" and "legend".
    return QJsonDocument(
               QJsonObject{{QStringLiteral("layers"), urls}, {QStringLiteral("legend"), legend}})
        .toJson(QJsonDocument::Compact);
}

QString NetworkHitText(const TNetworkLayers& layers, const TCoordinate& at, int zoom,
                       double tolerancePx) {
    // Without a bearings layer nothing is shown, so there is nothing to answer.
    if (!layers.Bearings)
        return {};
    const TBearingHit line = layers.Bearings->Nearest(at, zoom, tolerancePx);
    // A line within the tolerance wins; the density is looked at only when none is found.
    if (line.Found) {
        const TBearingSet& set = layers.Bearings->Set();
        return QCoreApplication::translate(
                   "TNetworkView", "<b>%1</b> Пеленг: <b>%2</b>°<br>Пеленгів: %L3<br>Останній: %4")
            .arg(set.Stations()[line.Station].Name.toHtmlEscaped())
            .arg(line.Degrees)
            .arg(line.Bearings)
            .arg(NetworkTimeText(set.Time(line.Newest)));
    }
    if (!layers.Density)
        return {};
    const TDensityHit cell = layers.Density->DensestCell(at, zoom, tolerancePx);
    // No cell found near the point gives an empty text, so no box is shown.
    if (!cell.Found)
        return {};
    return QCoreApplication::translate(
               "TNetworkView", "Щільність: <b>%1</b> засічок на км²<br>Засічок у комірці: %L2")
        .arg(QString::number(cell.PerKm2, 'g', 3))
        .arg(cell.Intersections);
}
