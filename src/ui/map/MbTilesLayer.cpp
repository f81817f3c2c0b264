/*
 * Serves map tiles from an archive to the pages through a process-wide table of layers keyed by
 * number. Serve parses the path, finds the layer and hands it the request; Ask queues it; ReadNext
 * starts one read on the layer's single-thread pool; and Answered, queued back to the layer's
 * thread, replies and starts the next read. A missing tile, an unknown layer or a lost archive is
 * answered with one shared transparent PNG. Once a read reports the archive lost, every later
 * request is answered empty without a read.
 */
#include "ui/map/MbTilesLayer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <climits>
#include <optional>

namespace {

const QString Prefix = QStringLiteral("/tiles/");

// The layers by number; only the thread of the pages touches it.
QHash<int, TMbTilesLayer*>& Layers() {
    static QHash<int, TMbTilesLayer*> layers;
    return layers;
}

// Built once on first use: a 1×1 transparent PNG shared by every empty answer.
const TMbTilesLayer::TReply& EmptyTile() {
    static const TMbTilesLayer::TReply empty = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return TMbTilesLayer::TReply{QByteArrayLiteral("image/png"), png};
    }();
    return empty;
}

// Plain decimal digits only (no sign, blank or anything after them), within an int.
std::optional<int> NumberOf(QStringView text) {
    // Ten digits at most keeps n below 10^10, well inside qint64, before the INT_MAX check;
    // "2147483648" is refused and "0042" gives 42.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= INT_MAX ? std::optional<int>(int(n)) : std::nullopt;
}

// On the reading thread.
TMbTilesLayer::TReply ReadTile(TMbTiles& archive, int z, int x, int y, bool& lost) {
    lost = !archive.StillThere();
    if (lost)
        return EmptyTile();
    QByteArray bytes = archive.Tile(z, x, y);
    if (bytes.isEmpty())
        return EmptyTile();
    return {MimeTypeOf(*TileFormatOf(bytes)), std::move(bytes)};
}

} // namespace

bool TMbTilesLayer::Serve(const QString& path, QObject* job, TAnswer answer) {
    if (!path.startsWith(Prefix))
        return false;
    // "/tiles/3/5/10/12" gives layer 3, z 5, x 10, y 12; a trailing slash makes five parts and is
    // refused.
    const QStringList parts = path.mid(Prefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 4)
        return false;
    std::optional<int> numbers[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = NumberOf(parts[i]);
        if (!numbers[i])
            return false;
    }
    // A layer removed a moment ago may still be asked for tiles.
    TMbTilesLayer* layer = Layers().value(*numbers[0]);
    if (!layer) {
        answer(EmptyTile());
        return true;
    }
    layer->Ask({job, std::move(answer), *numbers[1], *numbers[2], *numbers[3]});
    return true;
}

TMbTilesLayer::TMbTilesLayer(std::unique_ptr<TMbTiles> archive, QObject* parent)
    : QObject(parent), FArchive(std::move(archive)) {
    // Numbers come from a counter and are never reused, so a URL of a removed layer finds nothing
    // rather than a newer layer.
    static int next = 0;
    FNumber = ++next;
    Layers().insert(FNumber, this);
    FReader.setMaxThreadCount(1);
    FReader.setObjectName(QStringLiteral("lodvar-mbtiles-%1").arg(FNumber));
}

TMbTilesLayer::~TMbTilesLayer() {
    // Unregistering first stops Serve from reaching this layer; Stop and waitForDone let the
    // running read end before the archive is destroyed.
    Layers().remove(FNumber);
    FArchive->Stop();
    FReader.waitForDone();
    for (const TRequest& request : FWaiting)
        if (request.Job)
            request.Answer(EmptyTile());
}

TMapTileLayer TMbTilesLayer::MapLayer() const {
    const TMbTilesInfo& info = FArchive->Info();
    return {info.Name, QStringLiteral("lodvar://map/tiles/%1/{z}/{x}/{y}").arg(FNumber),
            info.MinZoom, info.MaxZoom, info.Bounds};
}

void TMbTilesLayer::Ask(TRequest request) {
    if (FLost) {
        request.Answer(EmptyTile());
        return;
    }
    FWaiting.push_back(std::move(request));
    // A read is started only when none is running, keeping one read at a time in the order asked.
    if (!FReading)
        ReadNext();
}

void TMbTilesLayer::ReadNext() {
    // Requests whose job is gone are dropped here rather than read; the front one stays queued
    // until Answered pops it.
    while (!FWaiting.empty() && !FWaiting.front().Job)
        FWaiting.pop_front();
    if (FWaiting.empty())
        return;
    FReading = true;
    const TRequest& next = FWaiting.front();
    TMbTiles* archive = FArchive.get();
    // The coordinates are copied into the task, so the reading thread touches no member of the
    // queue.
    FReader.start([this, archive, z = next.Z, x = next.X, y = next.Y] {
        bool lost = false;
        const TReply reply = ReadTile(*archive, z, x, y, lost);
        // Dropped with the layer if it goes first (its end waits for this read).
        QMetaObject::invokeMethod(
            this, [this, reply, lost] { Answered(reply, lost); }, Qt::QueuedConnection);
    });
}

void TMbTilesLayer::Answered(const TReply& reply, bool lost) {
    FReading = false;
    // The front is the request just read, since only one read runs and new requests go to the
    // back.
    const TRequest done = std::move(FWaiting.front());
    FWaiting.pop_front();
    if (lost) {
        FLost = true;
        for (const TRequest& request : FWaiting)
            if (request.Job)
                request.Answer(EmptyTile());
        FWaiting.clear();
    }
    if (done.Job)
        done.Answer(reply);
    if (lost) {
        emit Lost(FArchive->FileName()); // last: a receiver may end the layer
        return;
    }
    ReadNext();
}
