// The network picture's exports, made and written on the application's thread pool, never
// on the window's: the picture of a view as PNG and the density cells above a threshold as
// GeoJSON. Signal Exported tells each end (error empty: written), on the caller's thread;
// none comes once this object is gone.
#pragma once

#include "tiles/NetworkExport.h"
#include "tiles/NetworkPicture.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TNetworkExports : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The layers (those not null) composed at the view's size.
    void WritePng(const QString& fileName, const TNetworkLayers& layers, const TMapViewport& view);
    void WriteDensityGeoJson(const QString& fileName, std::shared_ptr<const TDensityLayer> density,
                             const TMapViewport& view, double thresholdPerKm2);

signals:
    void Exported(const QString& fileName, const QString& error);

private:
    void WriteInBackground(const QString& fileName, std::function<QByteArray()> make);
};
