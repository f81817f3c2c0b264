/*
 * Request answers from the cache or adds the caller to FPending; only the first waiter for a key
 * starts a pool render. Render encodes the tile and caches it, then takes and clears the waiters
 * under the mutex and calls them outside it.
 */
#include "tiles/TileRenderService.h"

#include <QBuffer>
#include <QThread>

namespace {

// Qt's PNG quality: 0 packs hardest, 100 fastest.
QByteArray Png(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", quality);
    return bytes;
}

// Drawn tiles are mostly empty or flat: a light compression packs them nearly as well.
constexpr int DrawnTileQuality = 80;

} // namespace

TTileRenderService::TTileRenderService(size_t ACacheBytes, int AThreads) : FCache(ACacheBytes) {
    // Zero or negative thread counts use the core count, with a minimum of one.
    FPool.setMaxThreadCount(AThreads > 0 ? AThreads : std::max(1, QThread::idealThreadCount()));
}

TTileRenderService::~TTileRenderService() {
    // Pool tasks use the cache and the pending map, so they must finish before those members are
    // destroyed.
    FPool.waitForDone();
}

QByteArray TTileRenderService::EncodePng(const QImage& AImage) {
    if (IsBlank(AImage)) {
        // Encoded only once, thread-safely as a function-local static, at quality 0; every blank
        // tile returns these same bytes.
        static const QByteArray blank = Png(BlankTile(), 0);
        return blank;
    }
    return Png(AImage, DrawnTileQuality);
}

void TTileRenderService::Request(std::shared_ptr<const TRasterLayer> ALayer, const TTileId& ATile,
                                 TDone ADone) {
    const quint64 key = ALayer->Key();
    if (std::optional<QByteArray> cached = FCache.Find(key, ATile)) {
        ADone(*cached);
        return;
    }
    {
        const std::lock_guard lock(FMutex);
        std::vector<TDone>& waiting = FPending[{key, ATile}];
        waiting.push_back(std::move(ADone));
        if (waiting.size() > 1)
            return;
    }
    FPool.start([this, layer = std::move(ALayer), ATile] { Render(layer, ATile); });
}

void TTileRenderService::Render(const std::shared_ptr<const TRasterLayer>& ALayer,
                                const TTileId& ATile) {
    QByteArray png;
    try {
        png = EncodePng(ALayer->Render(ATile).Image);
        // Caching before the pending entry is cleared means a request arriving in between finds
        // the tile cached instead of starting another render.
        FCache.Insert(ALayer->Key(), ATile, png);
    } catch (const std::exception&) {
        // Nothing may leave a pool thread; the waiting callers get no image.
        png.clear();
    }
    std::vector<TDone> waiting;
    {
        const std::lock_guard lock(FMutex);
        const auto found = FPending.find({ALayer->Key(), ATile});
        waiting = std::move(found->second);
        FPending.erase(found);
    }
    // Callbacks run without the lock held, so a callback that calls Request again cannot block on
    // FMutex.
    for (const TDone& done : waiting)
        done(png);
}

void TTileRenderService::Run(std::function<void()> AWork) {
    FPool.start(std::move(AWork));
}

void TTileRenderService::WaitForDone() {
    FPool.waitForDone();
}
