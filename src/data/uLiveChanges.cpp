/*
 * Runs a worker object on its own thread and passes its signals on to the GUI thread. Start
 * replaces any former worker, shares the interval, coalesce delay, interrupt flag and busy time
 * with it, and queues Begin. Stop interrupts the worker, waits for the thread, then drops queued
 * calls and every pending fetch. Fetch requests made in one event-loop turn go to the worker in
 * one batch, and each answer reaches its callback by id. A timer marks the status Waiting while
 * the worker has been busy for WaitNotice or longer.
 */
#include "data/uLiveChanges.h"

#include <QCoreApplication>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto WatchInterval = 250ms;
constexpr auto ShortestInterval = 1s;
constexpr auto LongestInterval = 3600s;

qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TLiveChanges::TLiveChanges(QObject* parent) : QObject(parent) {
    qRegisterMetaType<TDbChanges>();
    qRegisterMetaType<TLiveStatus>();
    qRegisterMetaType<std::shared_ptr<TDbFetchOutcome>>();
    FThread.setObjectName(QStringLiteral("Lodvar live"));
    FWatch.setInterval(WatchInterval);
    connect(&FWatch, &QTimer::timeout, this, &TLiveChanges::WatchWaits);
}

TLiveChanges::~TLiveChanges() {
    Stop();
}

void TLiveChanges::Start(const TDbConnectionSettings& settings) {
    Stop();
    // Stop left the flag set, so it is cleared before the new worker reads it.
    FInterrupt = false;
    FWorker = new TLiveWorker(settings, FInterval, FCoalesceDelay, FInterrupt, FBusySince);
    FWorker->moveToThread(&FThread);
    // The thread deletes the worker once its loop ends, on the worker's own thread.
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    connect(FWorker, &TLiveWorker::Changed, this, &TLiveChanges::Changed);
    connect(FWorker, &TLiveWorker::StatusChanged, this, &TLiveChanges::WorkerStatusChanged);
    connect(FWorker, &TLiveWorker::Fetched, this, &TLiveChanges::Fetched);
    FThread.start();
    QMetaObject::invokeMethod(FWorker, &TLiveWorker::Begin, Qt::QueuedConnection);
    FWatch.start();
}

void TLiveChanges::Stop() {
    if (FWorker == nullptr)
        return;
    FWatch.stop();
    // Every wait of the worker ends within a tenth of a second; then its loop ends and
    // the thread deletes it.
    FInterrupt = true;
    FThread.quit();
    FThread.wait();
    FWorker = nullptr;
    // What the worker sent before it ended is not passed on.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    FPending.clear();
    FUnsentIds.clear();
    FUnsent.clear();
    FBusySince = 0;
    FStalled = false;
    FWorkerStatus = TLiveStatus();
    Publish();
}

void TLiveChanges::SetInterval(std::chrono::milliseconds interval) {
    // A value outside 1 s to 3600 s, such as 500 ms, falls back to DefaultInterval.
    FInterval =
        interval >= ShortestInterval && interval <= LongestInterval ? interval : DefaultInterval;
    if (FWorker != nullptr)
        QMetaObject::invokeMethod(
            FWorker, [worker = FWorker, interval = FInterval] { worker->SetInterval(interval); },
            Qt::QueuedConnection);
}

void TLiveChanges::Fetch(const TDbFetchRequest& request, QObject* context, TFetchDone done) {
    // Without a worker the request is dropped and done is never called.
    if (FWorker == nullptr)
        return;
    const quint64 id = FNextFetch++;
    FPending.emplace(id, TPendingFetch{context, std::move(done)});
    // Only the first request since the last send queues SendFetches, which then carries every
    // request added before it runs.
    if (FUnsent.empty())
        QMetaObject::invokeMethod(this, &TLiveChanges::SendFetches, Qt::QueuedConnection);
    FUnsentIds.push_back(id);
    FUnsent.push_back(request);
}

void TLiveChanges::SendFetches() {
    if (FWorker == nullptr || FUnsent.empty())
        return;
    QMetaObject::invokeMethod(
        FWorker,
        [worker = FWorker, ids = std::exchange(FUnsentIds, {}),
         requests = std::exchange(FUnsent, {})] { worker->Fetch(ids, requests); },
        Qt::QueuedConnection);
}

void TLiveChanges::Fetched(quint64 id, const std::shared_ptr<TDbFetchOutcome>& outcome) {
    const auto found = FPending.find(id);
    // An id that is not pending, for example one cleared by Stop, is ignored.
    if (found == FPending.end())
        return;
    TPendingFetch pending = std::move(found->second);
    // The entry is erased before done runs, so the callback may call Fetch again.
    FPending.erase(found);
    if (pending.Context)
        pending.Done(*outcome);
}

void TLiveChanges::WorkerStatusChanged(const TLiveStatus& status) {
    if (FWorker == nullptr)
        return;
    FWorkerStatus = status;
    Publish();
}

void TLiveChanges::WatchWaits() {
    const qint64 since = FBusySince.load();
    // A busy time of 0 means the worker is not waiting; the status is only republished when the
    // stalled state flips.
    const bool stalled = since != 0 && SteadyMs() - since >= WaitNotice.count();
    if (stalled == FStalled)
        return;
    FStalled = stalled;
    Publish();
}

void TLiveChanges::Publish() {
    TLiveStatus status = FWorkerStatus;
    // A stall overrides whatever state the worker last reported.
    if (FStalled)
        status.State = TLiveStatus::TState::Waiting;
    if (status == FStatus)
        return;
    FStatus = status;
    emit StatusChanged(FStatus);
}
