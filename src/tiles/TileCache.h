// Finished tiles kept for reuse, keyed by the layer's state (its Key) and the tile: the
// least recently used go first once the bytes held pass the limit. Safe from any thread.
#pragma once

#include "tiles/WebMercator.h"

#include <QByteArray>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

// A hash of a layer's key and a tile, for tables keyed by both.
quint64 HashTile(quint64 ALayerKey, const TTileId& ATile) noexcept;

class TTileCache {
public:
    explicit TTileCache(size_t AMaxBytes) : FMaxBytes(AMaxBytes) {}
    TTileCache(const TTileCache&) = delete;
    TTileCache& operator=(const TTileCache&) = delete;

    std::optional<QByteArray> Find(quint64 ALayerKey, const TTileId& ATile);
    void Insert(quint64 ALayerKey, const TTileId& ATile, QByteArray ABytes);

    size_t Bytes() const;
    size_t Count() const;

private:
    struct TKey {
        quint64 Layer;
        TTileId Tile;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        size_t operator()(const TKey& key) const noexcept { return HashTile(key.Layer, key.Tile); }
    };
    struct TEntry {
        TKey Key;
        QByteArray Bytes;
    };

    const size_t FMaxBytes;
    mutable std::mutex FMutex;
    std::list<TEntry> FEntries; // most recently used first
    std::unordered_map<TKey, std::list<TEntry>::iterator, TKeyHash> FIndex;
    size_t FBytes = 0;
};
