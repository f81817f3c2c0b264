// The reads the live mode's queries (TLiveQueries) ask for and finish, for benchmarks that
// wait until a change has been taken over; and a wait on the event loop, bounded.
#pragma once

#include "data/uLiveQueries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

class TLiveReads {
public:
    // Bounds on waits, never measured times.
    static constexpr std::chrono::milliseconds WaitBound{30000};
    // No read asked for this long: the live mode is idle.
    static constexpr std::chrono::milliseconds QuietFor{300};
    static constexpr std::chrono::milliseconds Tick{5};

    explicit TLiveReads(TLiveQueries& AQueries) {
        FSinceLast.start();
        QObject::connect(&AQueries, &TLiveQueries::Reading, [this] {
            ++FAsked;
            FSinceLast.restart();
        });
        QObject::connect(&AQueries, &TLiveQueries::TakenOver, [this] {
            ++FDone;
            FSinceLast.restart();
        });
        QObject::connect(&AQueries, &TLiveQueries::Failed, [this] { ++FFailed; });
    }

    int Asked() const noexcept { return FAsked; }
    int Failed() const noexcept { return FFailed; }
    // Every read asked for since Asked() was AAsked is done; at least one was asked for.
    bool FinishedSince(int AAsked) const noexcept {
        return FAsked > AAsked && FDone + FFailed >= FAsked;
    }
    // Every read asked for is done and none was asked for QuietFor.
    bool Quiet() const {
        return FDone + FFailed >= FAsked && FSinceLast.elapsed() >= QuietFor.count();
    }

    // Runs the event loop until condition() or WaitBound; false at the bound. The thread
    // sleeps while no event comes, as a window's does: a loop that spun would take a core
    // from the live mode's worker and the server on a small machine. The tick wakes it
    // for conditions of time alone.
    template <class TCondition>
    static bool Await(const TCondition& condition) {
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.start(Tick);
        while (!condition()) {
            if (clock.elapsed() > WaitBound.count())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

private:
    int FAsked = 0;
    int FDone = 0;
    int FFailed = 0;
    QElapsedTimer FSinceLast;
};
