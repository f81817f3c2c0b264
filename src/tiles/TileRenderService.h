// Renders raster layers' tiles as PNG bytes on a pool of threads of its own, never on the
// caller's: the map's URL scheme asks, the service answers from its cache or renders.
// Asking again for a tile that is being rendered waits for that render instead of
// starting another. Layers are shared with the renders, so a layer replaced meanwhile
// stays alive until its renders end.
#pragma once

#include "tiles/RasterLayer.h"
#include "tiles/TileCache.h"

#include <QByteArray>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TTileRenderService {
public:
    using TDone = std::function<void(const QByteArray& APng)>;

    // AThreads 0: one per processor core.
    explicit TTileRenderService(size_t ACacheBytes = 64u << 20, int AThreads = 0);
    // Waits for the renders under way; their callbacks still run.
    ~TTileRenderService();
    TTileRenderService(const TTileRenderService&) = delete;
    TTileRenderService& operator=(const TTileRenderService&) = delete;

    // ADone gets the tile's PNG exactly once: at once on the caller's thread when the tile
    // is cached, else on a pool thread when it is rendered; empty when rendering failed
    // (out of memory).
    void Request(std::shared_ptr<const TRasterLayer> ALayer, const TTileId& ATile, TDone ADone);

    // Runs other work of the layers (a legend's scale, say) on the render threads, queued
    // with the tiles.
    void Run(std::function<void()> AWork);

    // Blocks until no render is under way (for tools and tests).
    void WaitForDone();

    // A tile's image as PNG; a fully transparent one as a small shared PNG.
    static QByteArray EncodePng(const QImage& AImage);

private:
    struct TPendingKey {
        quint64 Layer;
        TTileId Tile;
        bool operator==(const TPendingKey&) const = default;
    };
    struct TPendingHash {
        size_t operator()(const TPendingKey& key) const noexcept {
            return HashTile(key.Layer, key.Tile);
        }
    };

    void Render(const std::shared_ptr<const TRasterLayer>& ALayer, const TTileId& ATile);

    TTileCache FCache;
    std::mutex FMutex;
    std::unordered_map<TPendingKey, std::vector<TDone>, TPendingHash> FPending;
    QThreadPool FPool;
};
