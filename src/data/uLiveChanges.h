// The live mode's change detection, a service of the data layer for the window's thread:
// it owns a worker thread with a connection of its own (TLiveWorker) that follows the
// session's settings (several servers, target_session_attrs), looks for changes and
// reads rows, so that the window's thread never waits for the database server.
//
// - Start(settings) begins in the background (again, when running); Stop() and the
//   destructor end the worker within a tenth of a second, whatever the server does.
//   A stopped service sends nothing more and calls no callback.
// - Changed(changes) tells what a look found (uChangeDetection.h): at once after a
//   notification burst on a primary with the site script, else at the next poll (every
//   Interval, jittered by a quarter either way). The first look after every connect
//   reports Everything.
// - Fetch(request, context, done): runs a query's request (TDbQuery::FetchRequest) on the
//   worker's connection after the looks and fetches asked for before, then calls done on
//   the window's thread with the rows (TDbQuery::Adopt, MergeRows) or the error's
//   message; done is not called when context is gone by then. The fetches asked for
//   in one turn of this thread's event loop go to the server in one round trip.
// - Status: what the worker does (uLiveWorker.h), and Waiting also while a wait for the
//   server has lasted WaitNotice (a stopped or overloaded server) until it ends.
#pragma once

#include "data/uLiveWorker.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

class TLiveChanges : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultInterval{10000};
    static constexpr std::chrono::milliseconds DefaultCoalesceDelay{300};
    static constexpr std::chrono::milliseconds WaitNotice{3000};

    using TFetchDone = std::function<void(TDbFetchOutcome& outcome)>;

    explicit TLiveChanges(QObject* parent = nullptr);
    ~TLiveChanges() override;

    void Start(const TDbConnectionSettings& settings);
    void Stop();
    bool Running() const noexcept { return FWorker != nullptr; }

    std::chrono::milliseconds Interval() const noexcept { return FInterval; }
    // Out of 1 s .. 1 h: the default.
    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds CoalesceDelay() const noexcept { return FCoalesceDelay; }
    // Takes effect at the next Start.
    void SetCoalesceDelay(std::chrono::milliseconds delay) { FCoalesceDelay = delay; }

    void Fetch(const TDbFetchRequest& request, QObject* context, TFetchDone done);

    const TLiveStatus& Status() const noexcept { return FStatus; }

signals:
    void Changed(const TDbChanges& changes);
    void StatusChanged(const TLiveStatus& status);

private:
    struct TPendingFetch {
        QPointer<QObject> Context;
        TFetchDone Done;
    };

    void WorkerStatusChanged(const TLiveStatus& status);
    // Hands the fetches asked for since the last send to the worker.
    void SendFetches();
    void Fetched(quint64 id, const std::shared_ptr<TDbFetchOutcome>& outcome);
    void WatchWaits();
    void Publish();

    std::chrono::milliseconds FInterval = DefaultInterval;
    std::chrono::milliseconds FCoalesceDelay = DefaultCoalesceDelay;
    std::atomic<bool> FInterrupt{false};
    std::atomic<qint64> FBusySince{0};
    QThread FThread;
    // Lives on FThread, which deletes it when it finishes.
    TLiveWorker* FWorker = nullptr;
    std::map<quint64, TPendingFetch> FPending;
    std::vector<quint64> FUnsentIds;
    std::vector<TDbFetchRequest> FUnsent;
    quint64 FNextFetch = 1;
    QTimer FWatch;
    TLiveStatus FWorkerStatus;
    bool FStalled = false;
    TLiveStatus FStatus;
};
