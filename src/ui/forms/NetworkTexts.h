// What the network view says of its picture: the status bar's summary, the page's state
// (layer URLs and legend) and the info box of a click. Texts in the language now chosen
// (translation context "TNetworkView").
#pragma once

#include "tiles/NetworkPicture.h"

#include <QByteArray>
#include <QString>

// Seconds as TBearingSet::Time (no time zone) as the grids show a date and time.
QString NetworkTimeText(qint64 seconds);

// "Мережа: N пеленгів, M засічок" with what the choice hides, skips and its time window.
QString NetworkSummaryText(const TNetworkData& data, const TNetworkLayers& layers,
                           const TNetworkChoice& choice);

// The page's state (TNetworkPage) of the layers; null layers: nothing shown. The density's
// legend takes its scale at the zoom (made by then, or made here).
QByteArray NetworkStateJson(const TNetworkLayers& layers, const TNetworkChoice& choice,
                            int legendZoom);

// The info box of the nearest line within the tolerance, else of the densest cell; empty
// when there is neither.
QString NetworkHitText(const TNetworkLayers& layers, const TCoordinate& at, int zoom,
                       double tolerancePx);
