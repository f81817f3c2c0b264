// The map page's end of the network picture, the web channel object "lodvarNetwork" that
// web/network.js talks to. The program sends the picture's state as one JSON text (signal
// state):
//
//   { layers: [[url template, opacity], ...],           bottom first; empty: nothing shown
//     legend: { title, rows: [[text, "#rrggbbaa"], ...], note } | null }
//
// The page reports that it is ready (it is then sent the state anew), its view after each
// move, the URL templates of a state's layers once their tiles in view have loaded, and
// asks what lies under a click (hit: HTML of the info box, empty for nothing).
#pragma once

#include "tiles/NetworkExport.h"

#include <QObject>
#include <QString>
#include <QStringList>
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
    // The layers of the last state whose tiles in view the page reported loaded.
    const QStringList& LoadedLayers() const noexcept { return FLoaded; }

public slots:
    void pageReady() { emit Ready(); }
    void view(double latitude, double longitude, double zoom, int width, int height) {
        FView = {{latitude, longitude}, zoom, width, height};
        emit ViewChanged();
    }
    void loaded(const QStringList& urls) {
        FLoaded = urls;
        emit Loaded();
    }
    QString hit(double latitude, double longitude, int zoom) {
        return FHit ? FHit({latitude, longitude}, zoom) : QString();
    }

signals:
    void state(const QString& json);
    void Ready();
    void ViewChanged();
    void Loaded();

private:
    THit FHit;
    TMapViewport FView;
    QStringList FLoaded;
};
