// The tile service: renders off the caller's thread, once per tile and layer state, and
// serves repeats from its cache; the cache drops the least recently used tiles first.
#include "TileTestKit.h"
#include "tiles/BearingLayer.h"
#include "tiles/TileRenderService.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// A layer that counts its renders, notes their thread and holds them until released.
class TCountingLayer : public TRasterLayer {
public:
    // Tests for the tile service and its cache. TCountingLayer counts its renders, records the
    // thread they ran on and blocks each render until Release, so a test can queue several
    // requests while one render is still pending. The service tests send PNG bytes to callbacks
    // and decode them with Decoded to check the tile's size and pixels. The cache test fills a
    // byte budget exactly and checks which entry an insert evicts, and how replacing an entry
    // changes the byte total.
    explicit TCountingLayer(quint64 key) : FKey(key) {}
    quint64 Key() const noexcept override { return FKey; }
    // Renders is counted before the wait, so it counts renders that have started. The fill colour
    // encodes the tile: for {5, 3, 4} (Z, X, Y) every pixel is qRgba(3, 4, 5, 255), which is what
    // the first test checks after decoding.
    TTileImage Render(const TTileId& ATile) const override {
        ++Renders;
        RenderThread = std::this_thread::get_id();
        std::unique_lock lock(Mutex);
        Released.wait(lock, [this] { return Open; });
        TTileImage image;
        image.Image = QImage(256, 256, QImage::Format_ARGB32);
        image.Image.fill(qRgba(ATile.X, ATile.Y, ATile.Z, 255));
        return image;
    }
    // Open is set under the mutex, so a render that checks the predicate and then waits cannot
    // miss the wakeup.
    void Release() {
        const std::lock_guard lock(Mutex);
        Open = true;
        Released.notify_all();
    }

    mutable std::atomic<int> Renders{0};
    // Atomic because the render thread writes it while the test thread reads it.
    mutable std::atomic<std::thread::id> RenderThread;
    mutable std::mutex Mutex;
    mutable std::condition_variable Released;
    // Guarded by Mutex rather than atomic; only Release writes it.
    bool Open = false;

private:
    quint64 FKey;
};

QImage Decoded(const QByteArray& png) {
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "PNG");
    return reader.read();
}

TEST(TileRenderService, RendersOnceOffTheCallersThreadThenServesFromCache) {
    TTileRenderService service(1 << 20, 2);
    auto layer = std::make_shared<TCountingLayer>(1);
    std::mutex mutex;
    std::vector<QByteArray> answers;
    std::vector<std::thread::id> threads;
    const auto collect = [&](const QByteArray& png) {
        const std::lock_guard lock(mutex);
        answers.push_back(png);
        threads.push_back(std::this_thread::get_id());
    };
    // All three requests are queued while the single render is blocked, so Renders == 1 means the
    // later two joined the pending render.
    for (int k = 0; k < 3; ++k)
        service.Request(layer, {5, 3, 4}, collect);
    layer->Release();
    service.WaitForDone();
    EXPECT_EQ(layer->Renders, 1);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_NE(layer->RenderThread.load(), std::this_thread::get_id());
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(answers[k], answers[0]);
        EXPECT_NE(threads[k], std::this_thread::get_id());
    }
    const QImage image = Decoded(answers[0]);
    ASSERT_EQ(image.size(), QSize(256, 256));
    EXPECT_EQ(image.pixel(10, 10), qRgba(3, 4, 5, 255));

    // Cached: answered at once on the caller's thread, no render.
    bool answered = false;
    std::thread::id answeredOn;
    // The cached reply runs inside Request, so these plain locals need no locking.
    service.Request(layer, {5, 3, 4}, [&](const QByteArray& png) {
        answered = png == answers[0];
        answeredOn = std::this_thread::get_id();
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(layer->Renders, 1);

    // Another tile, or the same tile of another layer state, renders anew.
    auto other = std::make_shared<TCountingLayer>(2);
    // Released in advance so that WaitForDone does not block on this layer's render.
    other->Release();
    service.Request(layer, {5, 3, 5}, [](const QByteArray&) {});
    service.Request(other, {5, 3, 4}, [](const QByteArray&) {});
    service.WaitForDone();
    EXPECT_EQ(layer->Renders, 2);
    EXPECT_EQ(other->Renders, 1);
}

TEST(TileRenderService, EmptyTilesAreOneSmallImage) {
    const auto layer = std::make_shared<TBearingLayer>(
        MakeSet({{50, 30}}, {}),
        std::make_shared<const TBearingLines>(*MakeSet({{50, 30}}, {}), 1000), TLayerFilter{},
        TBearingStyle{});
    const QByteArray png = TTileRenderService::EncodePng(layer->Render({3, 4, 2}).Image);
    EXPECT_LT(png.size(), 400);
    const QImage image = Decoded(png);
    ASSERT_EQ(image.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(image.pixel(128, 128)), 0);
}

TEST(TileCache, DropsTheLeastRecentlyUsedFirst) {
    // A budget of 300 bytes: three 100-byte tiles fill it exactly, so the fourth insert evicts
    // one. Because Find has just refreshed {1, 0, 0}, the evicted tile is {1, 1, 0}.
    TTileCache cache(300);
    const QByteArray hundred(100, 'x');
    cache.Insert(1, {1, 0, 0}, hundred);
    cache.Insert(1, {1, 1, 0}, hundred);
    cache.Insert(1, {1, 0, 1}, hundred);
    EXPECT_EQ(cache.Bytes(), 300u);
    ASSERT_TRUE(cache.Find(1, {1, 0, 0})); // now the most recent
    cache.Insert(2, {1, 0, 0}, hundred);   // another layer state: a tile of its own
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_TRUE(cache.Find(1, {1, 0, 0}));
    EXPECT_FALSE(cache.Find(1, {1, 1, 0}));
    EXPECT_TRUE(cache.Find(1, {1, 0, 1}));
    EXPECT_TRUE(cache.Find(2, {1, 0, 0}));
    // Replacing an entry adjusts the byte total in place: 300 − 100 + 50 = 250.
    cache.Insert(2, {1, 0, 0}, QByteArray(50, 'y')); // replaced, not added
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Bytes(), 250u);
    EXPECT_EQ(*cache.Find(2, {1, 0, 0}), QByteArray(50, 'y'));
}

} // namespace
