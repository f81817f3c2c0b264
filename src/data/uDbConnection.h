// The database connection: libpq under the settings and rules the system relies on.
//
// - Server, Port, Database, Username, Password are plain settings; they take effect at
//   the next connect. Port 0 means the client library's default port (5432).
// - Further servers (a standby, a second site) may follow Server:Port; a connect then
//   tries them as libpq's multi-host form does, in order, choosing by
//   TargetSessionAttrs ("any", "prefer-standby", ...). Without them nothing changes.
// - SetConnected(true) connects with the settings held at that moment; a failure raises
//   EDatabaseError with the client library's or the server's message. SetConnected(false)
//   and Close() disconnect.
// - Execute() runs one statement for a query: it connects first when the connection is
//   closed (implicit connect) and, with LocalFailover on, re-establishes a connection that
//   was lost (on the next server that answers) and runs the statement once more, without
//   a message. ExecutePrepared() does the same with a statement the server plans once per
//   connection, for statements that run often (the live mode's looks).
// - ExecuteAll() sends several statements at once and reads their answers after: one
//   round trip for all of them, where Execute() would take one each.
// - No wait for the server is unbounded: connects give up after 15 s per server, TCP
//   keepalives and a user timeout notice a dead peer, and a statement whose answer has
//   not come in full within StatementTimeout is cancelled; the connection is then closed
//   (the next use connects again; the statement is not repeated) and EDatabaseError
//   raises "The database server did not answer within ... s; ...".
// - A connection of a worker thread can be given an interrupt flag: once it is set,
//   a connect or a statement in progress gives up within a tenth of a second.
#pragma once

#include "data/PgHandles.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// One parameter value as sent to the server: text, or NULL when empty.
using TDbParamValue = std::optional<QByteArray>;

// One statement with positional text parameters ($1 = Params[0]).
struct TDbStatement {
    QByteArray Sql;
    std::vector<TDbParamValue> Params;
};

// A database server: host name or address, and TCP port (0: the default, 5432).
struct TDbServerAddress {
    QString Host;
    int Port = 0;

    bool operator==(const TDbServerAddress&) const = default;
};

// Everything a connect uses, as one value that another connection can take over (the
// connection of a worker thread that follows the session's).
struct TDbConnectionSettings {
    QString Server;
    int Port = 0;
    std::vector<TDbServerAddress> FurtherServers;
    QString TargetSessionAttrs; // empty: the client library's default, "any"
    QString Database;
    QString Username;
    QString Password;
    QString ApplicationName = QStringLiteral("Lodvar");
    std::chrono::milliseconds StatementTimeout;
};

class TDbConnection : public QObject {
    Q_OBJECT

public:
    explicit TDbConnection(QObject* parent = nullptr);
    ~TDbConnection() override;

    const QString& Server() const noexcept { return FSettings.Server; }
    void SetServer(const QString& server) { FSettings.Server = server; }
    int Port() const noexcept { return FSettings.Port; }
    void SetPortNumber(int port) { FSettings.Port = port; }
    const QString& Database() const noexcept { return FSettings.Database; }
    void SetDatabase(const QString& database) { FSettings.Database = database; }
    const QString& Username() const noexcept { return FSettings.Username; }
    void SetUsername(const QString& username) { FSettings.Username = username; }
    const QString& Password() const noexcept { return FSettings.Password; }
    void SetPassword(const QString& password) { FSettings.Password = password; }

    // Servers tried after Server:Port, in order; none by default.
    const std::vector<TDbServerAddress>& FurtherServers() const noexcept {
        return FSettings.FurtherServers;
    }
    void SetFurtherServers(std::vector<TDbServerAddress> servers) {
        FSettings.FurtherServers = std::move(servers);
    }
    // libpq's target_session_attrs; empty for its default ("any").
    const QString& TargetSessionAttrs() const noexcept { return FSettings.TargetSessionAttrs; }
    void SetTargetSessionAttrs(const QString& attrs) { FSettings.TargetSessionAttrs = attrs; }

    // How long a statement may wait for the server's whole answer; the site's
    // SiteConfig::StatementTimeoutSeconds unless set.
    std::chrono::milliseconds StatementTimeout() const noexcept {
        return FSettings.StatementTimeout;
    }
    void SetStatementTimeout(std::chrono::milliseconds timeout) {
        FSettings.StatementTimeout = timeout;
    }

    const TDbConnectionSettings& Settings() const noexcept { return FSettings; }
    void SetSettings(const TDbConnectionSettings& settings) { FSettings = settings; }

    // Re-establish a lost connection and repeat the failed statement once.
    bool LocalFailover() const noexcept { return FLocalFailover; }
    void SetLocalFailover(bool on) { FLocalFailover = on; }

    // Set by another thread to make this connection's waits give up (see above); null
    // (the default) for none. The flag must outlive the connection's use of it.
    void SetInterruptFlag(const std::atomic<bool>* flag) noexcept { FInterrupt = flag; }

    // True while a connection is established (as far as the client library knows: a
    // connection dropped by the server is noticed at its next use).
    bool Connected() const noexcept;
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Process id of the server backend of this connection; 0 when not connected.
    int BackendPid() const noexcept;

    // The server of the established connection as "host:port" (the one of several that
    // answered); empty when not connected.
    QString ServerInUse() const;
    // Whether that server is a hot standby (it says so on connect; servers before
    // PostgreSQL 14 do not, and count as no standby here).
    bool ServerIsStandby() const noexcept;

    // The client library's connection, for watching its socket and reading what the
    // server sends unasked (notifications); null when not connected. Owned here.
    PGconn* Handle() const noexcept { return FConn.get(); }

    // Runs one statement with positional text parameters ($1 = params[0]) and returns
    // its result, which has succeeded. Raises EDatabaseError with the server's message.
    // AWhileWaiting, when given, runs once on the calling thread after the statement has
    // gone out, while the server works on it; it must not use this connection. Should it
    // raise, the answer is still read (the connection stays usable) and its error then
    // leaves Execute in place of the result.
    TPgResult Execute(const QByteArray& sql, const std::vector<TDbParamValue>& params,
                      const std::function<void()>& AWhileWaiting = {});

    // As Execute (without AWhileWaiting), for a statement prepared under the given name on
    // each connection the first time it runs there: the server parses and plans it once,
    // not at every call. The name stands for that one statement text.
    TPgResult ExecutePrepared(const QByteArray& name, const QByteArray& sql,
                              const std::vector<TDbParamValue>& params);

    // Runs the statements in one round trip (libpq's pipeline mode), each in a transaction
    // of its own, so that one the server refuses leaves the others be: one result per
    // statement, in their order, succeeded or not (PgResultError tells why not). Raises
    // EDatabaseError as Execute does when the connection fails; nothing is repeated then.
    std::vector<TPgResult> ExecuteAll(const std::vector<TDbStatement>& statements);

signals:
    // A connect landed on another server than the connect before (ServerInUse).
    void ServerInUseChanged(const QString& server);

private:
    // Sends one request on the connection: 1 when it went out (libpq's PQsend* functions).
    using TSend = std::function<int(PGconn* conn)>;

    TPgConn MakeConnection() const;
    // Closes the connection; what was prepared on it goes with it.
    void Drop() noexcept;
    // Connects again (LocalFailover) after a lost connection.
    void Reconnect();
    // Sends the request and reads its result; runs AWhileWaiting (and empties it) once the
    // request has gone out.
    TPgResult ExecuteOnce(const TSend& send, std::function<void()>& AWhileWaiting);
    // The result, or EDatabaseError; after a lost connection (repeat: LocalFailover) the
    // caller connects again and repeats once.
    bool Lost(const TPgResult& result) const noexcept;
    TPgResult Checked(TPgResult result);
    // Waits for the socket until the deadline; when it passes, cancels the statement,
    // closes the connection and raises.
    void WaitForServer(bool write, std::chrono::steady_clock::time_point deadline);
    bool ConnectionLost() const noexcept;
    [[noreturn]] void GiveUp(const QString& message);
    void NoteServerInUse();

    TDbConnectionSettings FSettings;
    bool FLocalFailover = false;
    const std::atomic<bool>* FInterrupt = nullptr;
    QString FLastServerInUse;
    TPgConn FConn;
    QSet<QByteArray> FPrepared; // statement names prepared on FConn
};
