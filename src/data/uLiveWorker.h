// The worker of the live mode's change detection (TLiveChanges): a QObject that lives on
// a thread of its own with a connection of its own, so that none of its waits for the
// server is a wait of the window's thread. Every slot runs on the worker's thread, one at
// a time, in the order asked.
//
// - Begin connects (to the first of the settings' servers that answers), picks the
//   change detector for that server, asks whether it reads commands by id (the schema's
//   tbl_fn_get_commands_by_id, readable by the login) and takes the first look, which
//   reports Everything.
//   On a primary it then listens to "lodvar_changes"; a standby cannot notify, so there
//   polling is all.
// - A look runs every interval (jittered by a quarter either way), and CoalesceDelay after
//   the first notification of a burst. A look that found something sends Changed.
// - Fetch runs queries' requests, all in one round trip, after what was asked before them
//   and sends Fetched for each, in their order, with the rows or the error's message.
// - A lost connection or a failed look closes the connection, says Waiting (with the
//   server's message) and connects again after 1, 2, 4 ... at most 30 s (jittered); the
//   first look after that reports Everything again, since changes may have been missed.
// - BusySince holds when the current wait for the server began (steady clock, ms), 0
//   while none; the interrupt flag (see TDbConnection) ends a wait within 0.1 s.
#pragma once

#include "data/uChangeDetection.h"
#include "data/uDbConnection.h"
#include "data/uDbQuery.h"

#include <QMetaType>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>

class QSocketNotifier;

// What the live mode's connection is doing.
struct TLiveStatus {
    enum class TState {
        Stopped,
        Connecting,
        Listening, // notifications and polls
        Polling,   // polls only (a standby, or the notifications failed)
        Waiting,   // for the server: it does not answer, or cannot be reached
    };
    TState State = TState::Stopped;
    QString Server;       // "host:port" in use; empty when not connected
    bool Standby = false; // that server is a standby
    TChangeSource Source = TChangeSource::Stamp;
    // The server gives the commands of a list of ids (lodvar.tbl_fn_get_commands_by_id).
    bool CommandsById = false;
    QString Error; // why it waits, when the server said so

    bool operator==(const TLiveStatus&) const = default;
};

Q_DECLARE_METATYPE(TDbChanges)
Q_DECLARE_METATYPE(TLiveStatus)
Q_DECLARE_METATYPE(std::shared_ptr<TDbFetchOutcome>)

// The delay with a random part: uniform within base × (1 ± spread).
std::chrono::milliseconds JitteredDelay(std::chrono::milliseconds base, double spread,
                                        QRandomGenerator& random);

class TLiveWorker : public QObject {
    Q_OBJECT

public:
    static constexpr char ApplicationName[] = "Lodvar live";
    // The channel of db/notify.sql's notifications.
    static constexpr char Channel[] = "lodvar_changes";

    TLiveWorker(const TDbConnectionSettings& settings, std::chrono::milliseconds interval,
                std::chrono::milliseconds coalesceDelay, const std::atomic<bool>& interrupt,
                std::atomic<qint64>& busySince);
    ~TLiveWorker() override;

    void Begin();
    void SetInterval(std::chrono::milliseconds interval);
    // One id per request.
    void Fetch(const std::vector<quint64>& ids, const std::vector<TDbFetchRequest>& requests);

signals:
    void Changed(const TDbChanges& changes);
    void Fetched(quint64 id, const std::shared_ptr<TDbFetchOutcome>& outcome);
    void StatusChanged(const TLiveStatus& status);

private:
    bool Stopping() const noexcept { return FInterrupt.load(); }
    void Look();
    void Lost(const QString& message);
    void Listen();
    void SocketReady();
    // Notifications read along with an answer: a look after the coalescing delay.
    void TakeNotifications();
    void SchedulePoll();
    void SetStatus(const TLiveStatus& status);

    const std::atomic<bool>& FInterrupt;
    std::atomic<qint64>& FBusySince;
    TDbConnection FConn;
    std::unique_ptr<TChangeDetector> FDetector;
    std::unique_ptr<QSocketNotifier> FSocket;
    QTimer FPoll;
    QTimer FCoalesce;
    QTimer FReconnect;
    std::chrono::milliseconds FInterval;
    std::chrono::milliseconds FRetryDelay;
    TLiveStatus FStatus;
};
