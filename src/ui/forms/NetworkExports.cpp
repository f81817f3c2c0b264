/*
 * Runs each export on the global thread pool. The worker builds the bytes, writes them through
 * QSaveFile so the target is replaced only on commit, and posts the outcome back through the
 * application object. The object is held by a QPointer, so a result that arrives after it is
 * destroyed is dropped rather than emitted.
 */
#include "ui/forms/NetworkExports.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

void TNetworkExports::WriteInBackground(const QString& fileName, std::function<QByteArray()> make) {
    QThreadPool::globalInstance()->start(
        [self = QPointer<TNetworkExports>(this), fileName, make = std::move(make)] {
            QString error;
            const QByteArray bytes = make();
            QSaveFile file(fileName);
            // Empty bytes from the maker count as a failure with their own message, and nothing is
            // committed.
            if (bytes.isEmpty())
                error = tr("Nothing to write");
            else if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
                     !file.commit())
                error = file.errorString();
            // This may be gone by then: the answer goes through the application.
            QMetaObject::invokeMethod(
                qApp,
                [self, fileName, error] {
                    if (self)
                        emit self->Exported(fileName, error);
                },
                Qt::QueuedConnection);
        });
}

void TNetworkExports::WritePng(const QString& fileName, const TNetworkLayers& layers,
                               const TMapViewport& view) {
    std::vector<std::shared_ptr<const TRasterLayer>> shown;
    // Null layers of the two are left out, so a view with only one of them still composes.
    for (std::shared_ptr<const TRasterLayer> layer :
         {std::shared_ptr<const TRasterLayer>(layers.Bearings),
          std::shared_ptr<const TRasterLayer>(layers.Density)})
        if (layer)
            shown.push_back(std::move(layer));
    // The layer pointers and the viewport are captured by value, keeping the layers alive in the
    // worker whatever the window does with them meanwhile.
    WriteInBackground(fileName, [shown, view] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const QImage image = ComposeView(shown, view);
        if (image.isNull() || !image.save(&buffer, "PNG"))
            return QByteArray();
        return png;
    });
}

void TNetworkExports::WriteDensityGeoJson(const QString& fileName,
                                          std::shared_ptr<const TDensityLayer> density,
                                          const TMapViewport& view, double thresholdPerKm2) {
    WriteInBackground(fileName, [density = std::move(density), view, thresholdPerKm2] {
        // The layer is moved into the task, so it stays alive until its cells are turned into
        // GeoJSON.
        return DensityCellsGeoJson(*density, view, thresholdPerKm2);
    });
}
