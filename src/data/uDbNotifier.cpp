/*
 * Listens for server notifications on one channel over a connection of its own and turns each
 * burst of them into a single Changed signal. Start copies the given connection's settings, turns
 * on LocalFailover, runs LISTEN and watches the socket. SocketReady drains what arrived and starts
 * a single-shot timer whose timeout emits Changed. If reading fails or the connection is no longer
 * OK, Stop tears everything down and Lost is emitted.
 */
#include "data/uDbNotifier.h"

#include <QSocketNotifier>
#include <libpq-fe.h>

TDbNotifier::TDbNotifier(const TDbConnection& settings, QObject* parent)
    : QObject(parent), FSettings(settings) {
    FCoalesce.setSingleShot(true);
    FCoalesce.setInterval(DefaultCoalesceDelay);
    connect(&FCoalesce, &QTimer::timeout, this, &TDbNotifier::Changed);
}

TDbNotifier::~TDbNotifier() = default;

std::chrono::milliseconds TDbNotifier::CoalesceDelay() const noexcept {
    return FCoalesce.intervalAsDuration();
}

void TDbNotifier::SetCoalesceDelay(std::chrono::milliseconds delay) {
    FCoalesce.setInterval(delay);
}

void TDbNotifier::Start() {
    if (Listening())
        return;
    FConn.SetSettings(FSettings.Settings());
    FConn.SetLocalFailover(true);
    FConn.Execute(QByteArray("LISTEN ") + Channel, {});
    // The socket is taken only after LISTEN, because Execute connects first when the connection is
    // closed, so the handle exists only then.
    FSocket = new QSocketNotifier(PQsocket(FConn.Handle()), QSocketNotifier::Read, this);
    connect(FSocket, &QSocketNotifier::activated, this, &TDbNotifier::SocketReady);
}

void TDbNotifier::Stop() {
    FCoalesce.stop();
    delete FSocket;
    FSocket = nullptr;
    FConn.Close();
}

void TDbNotifier::SocketReady() {
    PGconn* const conn = FConn.Handle();
    if (conn == nullptr || PQconsumeInput(conn) != 1 || PQstatus(conn) != CONNECTION_OK) {
        Stop();
        emit Lost();
        return;
    }
    int arrived = 0;
    while (PGnotify* note = PQnotifies(conn)) {
        PQfreemem(note);
        ++arrived;
    }
    FReceived += arrived;
    // The timer is started only when it is not already running, so notifications arriving within
    // one delay give a single Changed; their payloads are only counted and freed.
    if (arrived > 0 && !FCoalesce.isActive())
        FCoalesce.start();
}
