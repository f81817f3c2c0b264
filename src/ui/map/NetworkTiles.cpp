/*
 * Answers the pages' tile requests for network raster layers. The static Serve parses a path of
 * the form /network/<16 hex digits>/<z>/<x>/<y>.png, looks the key up across every live instance
 * (each registers itself in its constructor and leaves in its destructor) and hands the tile to
 * that instance's render service. Offer replaces the layers an instance answers for, and
 * RenderAhead fills the cache for a view. RunOnRenderThreads runs work on the service's threads
 * and posts its completion back through the application object. A render's answer is moved to the
 * owner's thread before the job's callback runs, and it is dropped when the job is gone.
 */
#include "ui/map/NetworkTiles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <algorithm>

namespace {

// Serve strips this prefix and the suffix below before splitting the rest; a path that lacks
// either is not ours, and Serve returns false for it.
const QString Prefix = QStringLiteral("/network/");
const QString Suffix = QStringLiteral(".png");

// The instances alive; only the thread of the pages touches it.
std::vector<TNetworkTiles*>& Instances() {
    // A function-local static, so the list exists before any instance registers; it holds raw
    // pointers, so each instance must remove itself when destroyed.
    static std::vector<TNetworkTiles*> instances;
    return instances;
}

const QByteArray& EmptyTile() {
    // Encoded once on first use and shared by every answer for an unknown key, a rejected tile or
    // an empty render.
    static const QByteArray png = TTileRenderService::EncodePng(BlankTile());
    return png;
}

// Plain decimal digits (at most 9), or -1.
int NumberOf(QStringView text) {
    // The nine-digit cap keeps n below 10^9, so the accumulation cannot overflow int; an empty
    // part, as in "/network/<key>//1/2.png", gives -1.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // For example "12" gives 0*10+1 = 1, then 1*10+2 = 12.
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

} // namespace

QString TNetworkTiles::UrlTemplate(quint64 key) {
    // The key is written as 16 zero-padded lower-case hex digits, which is exactly the form Serve
    // requires of the first part; key 0xAB gives 00000000000000ab. Only %1 is replaced, so {z},
    // {x} and {y} stay in the text.
    return QStringLiteral("lodvar://map/network/%1/{z}/{x}/{y}.png")
        .arg(key, 16, 16, QLatin1Char('0'));
}

bool TNetworkTiles::Serve(const QString& path, QObject* job, TAnswer answer) {
    if (!path.startsWith(Prefix) || !path.endsWith(Suffix))
        return false;
    // Takes the text between prefix and suffix and splits it:
    // "/network/00000000000000ab/3/4/5.png" gives the parts 00000000000000ab, 3, 4 and 5.
    const QStringList parts = path.mid(Prefix.size(), path.size() - Prefix.size() - Suffix.size())
                                  .split(QLatin1Char('/'));
    if (parts.size() != 4 || parts[0].size() != 16)
        return false;
    bool hex = false;
    const quint64 key = parts[0].toULongLong(&hex, 16);
    // NumberOf gives -1 for any malformed coordinate, and the check below turns that into false.
    const TTileId tile{NumberOf(parts[1]), NumberOf(parts[2]), NumberOf(parts[3])};
    if (!hex || tile.Z < 0 || tile.X < 0 || tile.Y < 0)
        return false;
    std::shared_ptr<const TRasterLayer> layer;
    TNetworkTiles* owner = nullptr;
    // Instances are searched in the order they were constructed, and the first one that offers the
    // key answers.
    for (TNetworkTiles* instance : Instances())
        if ((layer = instance->Find(key))) {
            owner = instance;
            break;
        }
    // A well-formed path whose key is no longer offered, or whose tile Valid rejects, still counts
    // as ours: it gets the transparent tile rather than false.
    if (!layer || !tile.Valid()) {
        answer(EmptyTile());
        return true;
    }
    // A cached tile is answered at once; a render's answer comes on a pool thread, and the
    // job is answered on this one.
    owner->FService.Request(layer, tile,
                            [owner, job = QPointer<QObject>(job), answer](const QByteArray& png) {
                                // The job is held as a QPointer, so a job destroyed before the
                                // answer arrives is skipped; an empty PNG from the service becomes
                                // the blank tile.
                                const auto reply = [job, answer, png] {
                                    if (job)
                                        answer(png.isEmpty() ? EmptyTile() : png);
                                };
                                // The test is against the owner's thread, not the caller's,
                                // because the service may call back at once or from one of its own
                                // threads.
                                if (QThread::currentThread() == owner->thread())
                                    reply();
                                else
                                    QMetaObject::invokeMethod(owner, reply, Qt::QueuedConnection);
                            });
    return true;
}

TNetworkTiles::TNetworkTiles(QObject* parent) : QObject(parent) {
    // Registering makes this instance's offered layers visible to the static Serve.
    Instances().push_back(this);
}

TNetworkTiles::~TNetworkTiles() {
    // This runs before the members are destroyed, so Serve can no longer reach this instance while
    // FService and FLayers are torn down.
    std::erase(Instances(), this);
}

void TNetworkTiles::Offer(std::vector<std::shared_ptr<const TRasterLayer>> layers) {
    // Nulls are removed before storing, so Find can dereference every layer without a check.
    std::erase(layers, nullptr);
    FLayers = std::move(layers);
}

void TNetworkTiles::RenderAhead(const std::shared_ptr<const TRasterLayer>& layer,
                                const TMapViewport& view) {
    if (!layer)
        return;
    // Each result is discarded by the empty callback; the requests are made only so that the
    // service has the tiles ready.
    for (const TTileId& tile : ViewTiles(view))
        FService.Request(layer, tile, [](const QByteArray&) {});
}

void TNetworkTiles::RunOnRenderThreads(std::function<void()> work, std::function<void()> done) {
    // self is a QPointer, so done is skipped if this object is destroyed while work runs; work
    // itself still runs to the end.
    FService.Run([self = QPointer<TNetworkTiles>(this), work = std::move(work),
                  done = std::move(done)]() mutable {
        work();
        // The answer goes through the application: this may be gone meanwhile.
        QMetaObject::invokeMethod(
            qApp,
            [self, done = std::move(done)] {
                if (self)
                    done();
            },
            Qt::QueuedConnection);
    });
}

// A linear search by Key() that returns null when no offered layer has the key.
std::shared_ptr<const TRasterLayer> TNetworkTiles::Find(quint64 key) const {
    const auto found = std::find_if(FLayers.begin(), FLayers.end(),
                                    [key](const auto& layer) { return layer->Key() == key; });
    return found == FLayers.end() ? nullptr : *found;
}
