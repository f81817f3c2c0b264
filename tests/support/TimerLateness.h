// A timer of the event loop under test, firing every Period: how late it ever fired is
// how long the loop did not answer. Each tick may look at something too.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>

class TTimerLateness {
public:
    static constexpr std::chrono::milliseconds Period{50};
    // Lateness beyond this is a held thread, not a busy machine: a thread held by a wait on
    // a stopped server is late by seconds, while the suite's parallel page tests have made
    // a free one late by over 100 ms.
    static constexpr qint64 HeldMs = 1000;

    explicit TTimerLateness(std::function<void()> onTick = {}) : FOnTick(std::move(onTick)) {
        QObject::connect(&FTick, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            FLatestMs = std::max(FLatestMs, now - FLastMs - qint64(Period.count()));
            FLastMs = now;
            if (FOnTick)
                FOnTick();
        });
        FClock.start();
        FTick.start(Period);
    }

    void Stop() { FTick.stop(); }
    // Milliseconds: the most a tick came after its time.
    qint64 LatestMs() const noexcept { return FLatestMs; }

private:
    std::function<void()> FOnTick;
    QTimer FTick;
    QElapsedTimer FClock;
    qint64 FLastMs = 0;
    qint64 FLatestMs = 0;
};
