/*
 * Keeps finished tile bytes in a list ordered by recent use, with a hash map from (layer key,
 * tile) to each list node. Every method holds the mutex.
 */
#include "tiles/TileCache.h"

#include "tiles/LayerFilter.h"

quint64 HashTile(quint64 ALayerKey, const TTileId& ATile) noexcept {
    return HashMix(HashMix(HashMix(HashMix(HashSeed, ALayerKey), ATile.Z), ATile.X), ATile.Y);
}

std::optional<QByteArray> TTileCache::Find(quint64 ALayerKey, const TTileId& ATile) {
    const std::lock_guard lock(FMutex);
    const auto found = FIndex.find({ALayerKey, ATile});
    if (found == FIndex.end())
        return std::nullopt;
    // splice moves the node to the front without invalidating iterators, so the map's stored
    // iterator stays valid.
    FEntries.splice(FEntries.begin(), FEntries, found->second);
    return found->second->Bytes;
}

void TTileCache::Insert(quint64 ALayerKey, const TTileId& ATile, QByteArray ABytes) {
    const std::lock_guard lock(FMutex);
    const TKey key{ALayerKey, ATile};
    if (const auto found = FIndex.find(key); found != FIndex.end()) {
        FBytes -= size_t(found->second->Bytes.size());
        FEntries.erase(found->second);
        FIndex.erase(found);
    }
    FBytes += size_t(ABytes.size());
    FEntries.push_front({key, std::move(ABytes)});
    FIndex.emplace(key, FEntries.begin());
    // Eviction keeps at least one entry, so a tile larger than the limit still stays cached until
    // the next insert.
    while (FBytes > FMaxBytes && FEntries.size() > 1) {
        FBytes -= size_t(FEntries.back().Bytes.size());
        FIndex.erase(FEntries.back().Key);
        FEntries.pop_back();
    }
}

size_t TTileCache::Bytes() const {
    const std::lock_guard lock(FMutex);
    return FBytes;
}

size_t TTileCache::Count() const {
    const std::lock_guard lock(FMutex);
    return FEntries.size();
}
