// The map page's end of the network picture, the web channel object "lodvarNetwork" that
// web/network.js talks to. The program sends the picture's state as one JSON text (signal
// state):
//
//   { layers: [[url template, opacity], ...],           bottom first; empty: nothing shown
//     legend: { title, rows: [[text, "#rrggbbaa"], ...], note } | null }
//
// The page reports that it is ready (it is then sent the state anew), its view after each
// move, and asks what lies under a click (hit: HTML of the info box, empty for nothing).
#pragma once

#include "tiles/NetworkExport.h"

#include <QObject>
#include <QString>
#include <functional>

class TNetworkPage : public QObject {
    Q_OBJECT

public:
    using THit = std::function<QString(const TCoordinate& at, int zoom)>;

    explicit TNetworkPage(QObject* parent = nullptr) : QObject(parent) {}

    // Answers the page's clicks; nothing is found without it.
    void SetHit(THit hit) { FHit = std::move(hit); }
    // The page's view as last reported; invalid before the first report.
    const TMapViewport& View() const noexcept { return FView; }

public slots:
    void pageReady() { emit Ready(); }
    void view(double latitude, double longitude, double zoom, int width, int height) {
        FView = {{latitude, longitude}, zoom, width, height};
        emit ViewChanged();
    }
    QString hit(double latitude, double longitude, int zoom) {
        return FHit ? FHit({latitude, longitude}, zoom) : QString();
    }

signals:
    void state(const QString& json);
    void Ready();
    void ViewChanged();

private:
    THit FHit;
    TMapViewport FView;
};
