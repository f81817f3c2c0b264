/*
 * Runs the live mode's connection on the worker thread. Begin opens it, builds a change detector,
 * probes whether commands can be read by id and reports the first look. On a primary it then calls
 * Listen, whose socket notifier wakes SocketReady and, through TakeNotifications, the coalescing
 * timer. Look runs from the poll or coalescing timer and reschedules the poll; Fetch runs batched
 * requests in between. A database error goes to Lost, which tears everything down and arms the
 * reconnect timer that calls Begin again. TBusy stamps FBusySince around each wait for the owning
 * thread to read.
 */
#include "data/uLiveWorker.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto FirstRetryDelay = 1s;
constexpr auto LastRetryDelay = 30s;
// Both the poll interval and the reconnect delay vary by up to 25 % either way.
constexpr double PollSpread = 0.25;

const QByteArray HasCommandsByIdSql =
    "SELECT coalesce(has_function_privilege(to_regprocedure('lodvar.tbl_fn_get_commands_by_id("
    "integer[], timestamp, timestamp, integer)'), 'EXECUTE'), false)";

// Whether the server gives this login the commands of a list of ids. Raises EDatabaseError.
bool ReadsCommandsById(TDbConnection& connection) {
    const TPgResult result = connection.Execute(HasCommandsByIdSql, {});
    // The probe returns one boolean, and PostgreSQL writes true as "t" in text form.
    return QByteArray(PQgetvalue(result.get(), 0, 0)) == "t";
}

QString NotReadyText() {
    return QCoreApplication::translate(
        "TLiveWorker", "The live mode's connection to the database server is not ready.");
}

qint64 SteadyMs() {
    // The steady clock is used so that wall-clock changes do not shift the busy stamp; 0 is kept
    // for "not busy".
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks a wait for the server from construction to destruction.
class TBusy {
public:
    // The stamp is cleared on scope exit even when the wrapped call throws, since the destructor
    // runs during unwinding.
    explicit TBusy(std::atomic<qint64>& since) : FSince(since) { FSince = SteadyMs(); }
    ~TBusy() { FSince = 0; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    std::atomic<qint64>& FSince;
};

} // namespace

std::chrono::milliseconds JitteredDelay(std::chrono::milliseconds base, double spread,
                                        QRandomGenerator& random) {
    // generateDouble lies in [0,1), so factor lies in [1 − spread, 1 + spread). Example: base
    // 10000 ms, spread 0.25 and a draw of 0.1 give 1 + 0.25 × (−0.8) = 0.8, so 8000 ms; the result
    // is never below 1 ms.
    const double factor = 1.0 + spread * (2.0 * random.generateDouble() - 1.0);
    return std::chrono::milliseconds(std::max<qint64>(1, qRound64(base.count() * factor)));
}

TLiveWorker::TLiveWorker(const TDbConnectionSettings& settings, std::chrono::milliseconds interval,
                         std::chrono::milliseconds coalesceDelay,
                         const std::atomic<bool>& interrupt, std::atomic<qint64>& busySince)
    : FInterrupt(interrupt), FBusySince(busySince), FConn(this), FPoll(this), FCoalesce(this),
      FReconnect(this), FInterval(interval), FRetryDelay(FirstRetryDelay) {
    TDbConnectionSettings own = settings;
    // Works on a copy, so the caller's settings keep their own application name.
    own.ApplicationName = QString::fromLatin1(ApplicationName);
    FConn.SetSettings(own);
    // The worker connects again itself: it then looks at everything once more.
    FConn.SetLocalFailover(false);
    // The owner's interrupt flag ends a wait on this connection, and Stopping reads the same flag.
    FConn.SetInterruptFlag(&FInterrupt);
    // Every timer is single-shot and is restarted explicitly, so a slow look never stacks
    // timeouts.
    for (QTimer* timer : {&FPoll, &FCoalesce, &FReconnect})
        timer->setSingleShot(true);
    FCoalesce.setInterval(coalesceDelay);
    connect(&FPoll, &QTimer::timeout, this, &TLiveWorker::Look);
    connect(&FCoalesce, &QTimer::timeout, this, &TLiveWorker::Look);
    connect(&FReconnect, &QTimer::timeout, this, &TLiveWorker::Begin);
}

TLiveWorker::~TLiveWorker() = default;

void TLiveWorker::SetStatus(const TLiveStatus& status) {
    if (status == FStatus)
        return;
    FStatus = status;
    emit StatusChanged(status);
}

void TLiveWorker::SetInterval(std::chrono::milliseconds interval) {
    // Only a running poll is rescheduled with the new interval; otherwise Begin or Look starts the
    // next poll with it.
    FInterval = interval;
    if (FPoll.isActive())
        SchedulePoll();
}

void TLiveWorker::SchedulePoll() {
    FPoll.start(JitteredDelay(FInterval, PollSpread, *QRandomGenerator::global()));
}

void TLiveWorker::Begin() {
    FSocket.reset();
    FDetector.reset();
    FConn.Close();
    if (Stopping())
        return;
    TLiveStatus status;
    status.State = TLiveStatus::TState::Connecting;
    // Connecting keeps the last server's name, while every other field returns to its default.
    status.Server = FStatus.Server;
    SetStatus(status);
    TDbChanges first;
    try {
        const TBusy busy(FBusySince);
        FConn.Open();
        FDetector = MakeChangeDetector(FConn);
        status.CommandsById = ReadsCommandsById(FConn);
        first = FDetector->Check(FConn);
    } catch (const EDatabaseError& e) {
        Lost(e.Message());
        return;
    }
    // A successful connect resets the backoff, so the next loss waits about 1 s again.
    FRetryDelay = FirstRetryDelay;
    status.Server = FConn.ServerInUse();
    status.Standby = FDetector->Standby();
    status.Source = FDetector->Source();
    status.State = TLiveStatus::TState::Polling;
    SetStatus(status);
    if (!FDetector->Standby())
        Listen();
    emit Changed(first);
    SchedulePoll();
}

void TLiveWorker::Listen() {
    try {
        const TBusy busy(FBusySince);
        FConn.Execute(QByteArray("LISTEN ") + Channel, {});
    } catch (const EDatabaseError& e) {
        // A server that refuses to listen is still polled; a lost one is reconnected.
        if (!FConn.Connected())
            Lost(e.Message());
        return;
    }
    // The notifier watches the connection's socket and calls SocketReady whenever the server sends
    // data.
    FSocket = std::make_unique<QSocketNotifier>(PQsocket(FConn.Handle()), QSocketNotifier::Read);
    connect(FSocket.get(), &QSocketNotifier::activated, this, &TLiveWorker::SocketReady);
    TLiveStatus status = FStatus;
    status.State = TLiveStatus::TState::Listening;
    SetStatus(status);
}

void TLiveWorker::SocketReady() {
    PGconn* const conn = FConn.Handle();
    // PQconsumeInput returns 1 on success; a failure, or a connection no longer OK, counts as
    // lost.
    if (conn == nullptr || PQconsumeInput(conn) != 1 || PQstatus(conn) != CONNECTION_OK) {
        Lost(PgConnError(conn));
        return;
    }
    TakeNotifications();
}

void TLiveWorker::TakeNotifications() {
    PGconn* const conn = FConn.Handle();
    bool arrived = false;
    // Drains every queued notification; only the fact that one came is used.
    while (conn != nullptr) {
        PGnotify* const note = PQnotifies(conn);
        if (note == nullptr)
            break;
        PQfreemem(note);
        arrived = true;
    }
    // Later notifications do not restart the timer, so a burst gets one look CoalesceDelay after
    // its first notification.
    if (arrived && !FCoalesce.isActive())
        FCoalesce.start();
}

void TLiveWorker::Look() {
    if (!FDetector || Stopping())
        return;
    // This look covers any pending notification, so the coalesced look is cancelled.
    FCoalesce.stop();
    TDbChanges changes;
    bool wasStandby = FDetector->Standby();
    try {
        const TBusy busy(FBusySince);
        changes = FDetector->Check(FConn);
    } catch (const EDatabaseError& e) {
        Lost(e.Message());
        return;
    }
    // A standby that was promoted can notify now; the other way round, connect anew.
    if (FDetector->Standby() != wasStandby) {
        if (wasStandby) {
            TLiveStatus status = FStatus;
            status.Standby = false;
            SetStatus(status);
            Listen();
        } else {
            Lost(QString());
            return;
        }
    }
    // Notifications that arrived with the look's answer start a coalesced look.
    TakeNotifications();
    if (changes.Any())
        emit Changed(changes);
    SchedulePoll();
}

void TLiveWorker::Lost(const QString& message) {
    FSocket.reset();
    FDetector.reset();
    FConn.Close();
    FPoll.stop();
    FCoalesce.stop();
    if (Stopping())
        return;
    TLiveStatus status;
    status.State = TLiveStatus::TState::Waiting;
    status.Server = FStatus.Server;
    status.Error = message;
    SetStatus(status);
    FReconnect.start(JitteredDelay(FRetryDelay, PollSpread, *QRandomGenerator::global()));
    // Doubles after each arming: 1, 2, 4, 8 and 16 s, then 30 s for every later try.
    FRetryDelay = std::min<std::chrono::milliseconds>(FRetryDelay * 2, LastRetryDelay);
}

void TLiveWorker::Fetch(const std::vector<quint64>& ids,
                        const std::vector<TDbFetchRequest>& requests) {
    if (Stopping())
        return;
    std::vector<TDbFetchOutcome> outcomes(requests.size());
    QString lost;
    // Without a detector there is no usable connection, and every request gets the not-ready
    // message.
    if (!FDetector) {
        lost = NotReadyText();
    } else {
        try {
            const TBusy busy(FBusySince);
            outcomes = RunAll(requests, FConn);
        } catch (const EDatabaseError& e) {
            lost = e.Message();
        }
    }
    // Checked again because a stop may have come during the round trip; after a stop nothing is
    // sent.
    if (Stopping())
        return;
    for (size_t i = 0; i < ids.size(); ++i) {
        // After a failed round trip every request gets the same message in place of rows.
        if (!lost.isEmpty())
            outcomes[i].Error = lost;
        emit Fetched(ids[i], std::make_shared<TDbFetchOutcome>(std::move(outcomes[i])));
    }
    // After a failed round trip on a dropped connection the worker reconnects through Lost;
    // otherwise it takes the notifications read along with the answers.
    if (!FDetector)
        return;
    if (!FConn.Connected())
        Lost(lost);
    else
        TakeNotifications();
}
