#include "data/uDbConnection.h"

#include "LodvarSiteConfig.h"
#include "platform/Exceptions.h"
#include "platform/TcpProbe.h"

#include <QCoreApplication>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// The parameters as libpq takes them: text, or null for NULL.
std::vector<const char*> ValuePointers(const std::vector<TDbParamValue>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const TDbParamValue& value : params)
        values.push_back(value ? value->constData() : nullptr);
    return values;
}

using TClock = std::chrono::steady_clock;

// Seconds a connect to one server may take before it fails (libpq then tries the next
// server of a list), so that an unreachable server does not hold the caller for good.
constexpr char ConnectTimeout[] = "15";

// Dead peers: after 30 s of silence the system probes every 10 s and gives up after
// 3 probes; data the peer does not acknowledge within 30 s ends the connection.
constexpr char KeepalivesIdle[] = "30";
constexpr char KeepalivesInterval[] = "10";
constexpr char KeepalivesCount[] = "3";
constexpr char TcpUserTimeoutMs[] = "30000";

// How often an interruptible wait looks at its interrupt flag.
constexpr std::chrono::milliseconds InterruptSlice{100};

QString InterruptedText() {
    return QCoreApplication::translate(
        "TDbConnection", "The connection gave up waiting for the database server: it was stopped.");
}

// Asks the server to cancel what the connection runs. The request opens a connection
// of its own, which libpq cannot bound with a timeout, so it goes from a short-lived
// thread of its own: a server that does not answer cannot hold the caller.
void SendCancelRequest(PGconn* conn) {
    PGcancel* const cancel = PQgetCancel(conn);
    if (cancel == nullptr)
        return;
    try {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    } catch (const std::system_error&) {
        PQfreeCancel(cancel);
    }
}

// The keywords and values of one connect, kept together; every value (the password
// among them) is wiped when they go.
class TConnectParams {
public:
    TConnectParams() = default;
    TConnectParams(const TConnectParams&) = delete;
    TConnectParams& operator=(const TConnectParams&) = delete;
    ~TConnectParams() {
        for (QByteArray& value : FValues)
            OPENSSL_cleanse(value.data(), static_cast<size_t>(value.size()));
    }

    void Add(const char* key, QByteArray value) {
        FKeys.push_back(key);
        FValues.push_back(std::move(value));
    }

    // Null-terminated arrays for PQconnectdbParams, valid while nothing more is added.
    const char* const* Keys() {
        Seal();
        return FKeyArray.data();
    }
    const char* const* Values() {
        Seal();
        return FValueArray.data();
    }

private:
    void Seal() {
        FKeyArray.assign(FKeys.begin(), FKeys.end());
        FKeyArray.push_back(nullptr);
        FValueArray.clear();
        for (const QByteArray& value : FValues)
            FValueArray.push_back(value.constData());
        FValueArray.push_back(nullptr);
    }

    std::vector<const char*> FKeys;
    std::vector<QByteArray> FValues;
    std::vector<const char*> FKeyArray;
    std::vector<const char*> FValueArray;
};

std::unique_ptr<TConnectParams> MakeParams(const TDbConnectionSettings& settings) {
    auto params = std::make_unique<TConnectParams>();
    auto portText = [](int port) { return port == 0 ? QByteArray() : QByteArray::number(port); };
    if (settings.FurtherServers.empty()) {
        if (!settings.Server.isEmpty())
            params->Add("host", settings.Server.toUtf8());
        if (settings.Port != 0)
            params->Add("port", portText(settings.Port));
    } else {
        // libpq's list form: hosts and ports pair up by position; an empty port is
        // the default one.
        QByteArray hosts = settings.Server.toUtf8();
        QByteArray ports = portText(settings.Port);
        for (const TDbServerAddress& server : settings.FurtherServers) {
            hosts += ',' + server.Host.toUtf8();
            ports += ',' + portText(server.Port);
        }
        params->Add("host", hosts);
        params->Add("port", ports);
    }
    if (!settings.TargetSessionAttrs.isEmpty())
        params->Add("target_session_attrs", settings.TargetSessionAttrs.toUtf8());
    if (!settings.Database.isEmpty())
        params->Add("dbname", settings.Database.toUtf8());
    if (!settings.Username.isEmpty())
        params->Add("user", settings.Username.toUtf8());
    params->Add("password", settings.Password.toUtf8());
    params->Add("client_encoding", "UTF8");
    params->Add("connect_timeout", ConnectTimeout);
    params->Add("keepalives", "1");
    params->Add("keepalives_idle", KeepalivesIdle);
    params->Add("keepalives_interval", KeepalivesInterval);
    params->Add("keepalives_count", KeepalivesCount);
    params->Add("tcp_user_timeout", TcpUserTimeoutMs);
    params->Add("application_name", settings.ApplicationName.toUtf8());
    // The client only reads; the server then refuses any write, whatever a role may do.
    params->Add("options", "-c default_transaction_read_only=on");
    return params;
}

// expand_dbname 0: a database name is only ever a name, never a connection string.
PGconn* ConnectBlocking(TConnectParams& params) {
    return PQconnectdbParams(params.Keys(), params.Values(), 0);
}

// One connect on a thread of its own. The caller may stop waiting for it; the thread
// then finishes the attempt alone and closes what it got.
struct TConnectAttempt {
    std::unique_ptr<TConnectParams> Params;
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    PGconn* Result = nullptr;

    ~TConnectAttempt() { PQfinish(Result); }
};

// Connects like ConnectBlocking, but gives up (raising) once the flag is set.
TPgConn ConnectInterruptibly(std::unique_ptr<TConnectParams> params,
                             const std::atomic<bool>& interrupt) {
    auto attempt = std::make_shared<TConnectAttempt>();
    attempt->Params = std::move(params);
    try {
        std::thread([attempt] {
            PGconn* const conn = ConnectBlocking(*attempt->Params);
            const std::lock_guard lock(attempt->Lock);
            attempt->Result = conn;
            attempt->Done = true;
            attempt->Finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return TPgConn(ConnectBlocking(*attempt->Params));
    }
    std::unique_lock lock(attempt->Lock);
    while (!attempt->Done) {
        if (interrupt.load())
            throw EDatabaseError(InterruptedText());
        attempt->Finished.wait_for(lock, InterruptSlice);
    }
    return TPgConn(std::exchange(attempt->Result, nullptr));
}

QString HostAndPort(const char* host, const char* port) {
    const QString name = QString::fromUtf8(host);
    // An IPv6 address is bracketed, so the port stays readable after it.
    const QString shown =
        name.contains(QLatin1Char(':')) ? QLatin1Char('[') + name + QLatin1Char(']') : name;
    return shown + QLatin1Char(':') + QString::fromUtf8(port);
}

} // namespace

TDbConnection::TDbConnection(QObject* parent) : QObject(parent) {
    FSettings.StatementTimeout = std::chrono::seconds(SiteConfig::StatementTimeoutSeconds);
}

TDbConnection::~TDbConnection() = default;

bool TDbConnection::Connected() const noexcept {
    return FConn && PQstatus(FConn.get()) == CONNECTION_OK;
}

void TDbConnection::SetConnected(bool connected) {
    if (!connected) {
        Drop();
        return;
    }
    if (Connected())
        return;
    Drop();
    FConn = MakeConnection();
    NoteServerInUse();
}

int TDbConnection::BackendPid() const noexcept {
    return Connected() ? PQbackendPID(FConn.get()) : 0;
}

QString TDbConnection::ServerInUse() const {
    if (!Connected())
        return {};
    return HostAndPort(PQhost(FConn.get()), PQport(FConn.get()));
}

bool TDbConnection::ServerIsStandby() const noexcept {
    if (!Connected())
        return false;
    const char* const value = PQparameterStatus(FConn.get(), "in_hot_standby");
    return value != nullptr && qstrcmp(value, "on") == 0;
}

void TDbConnection::NoteServerInUse() {
    const QString server = ServerInUse();
    if (server.isEmpty() || server == FLastServerInUse)
        return;
    FLastServerInUse = server;
    emit ServerInUseChanged(server);
}

TPgConn TDbConnection::MakeConnection() const {
    std::unique_ptr<TConnectParams> params = MakeParams(FSettings);
    TPgConn conn = FInterrupt != nullptr ? ConnectInterruptibly(std::move(params), *FInterrupt)
                                         : TPgConn(ConnectBlocking(*params));
    // Non-blocking, so that sending a statement never waits on the server either.
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK || PQsetnonblocking(conn.get(), 1) != 0)
        throw EDatabaseError(PgConnError(conn.get()));
    // What the server says besides answers (notices, the reason it ends a connection)
    // is not for the operator; failures reach the caller as errors.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    return conn;
}

bool TDbConnection::ConnectionLost() const noexcept {
    return !FConn || PQstatus(FConn.get()) == CONNECTION_BAD;
}

void TDbConnection::Drop() noexcept {
    FConn.reset();
    FPrepared.clear();
}

void TDbConnection::Reconnect() {
    // Connect again (to the first of the servers that answers).
    Drop();
    FConn = MakeConnection();
    NoteServerInUse();
}

void TDbConnection::GiveUp(const QString& message) {
    Drop();
    throw EDatabaseError(message);
}

void TDbConnection::WaitForServer(bool write, TClock::time_point deadline) {
    for (;;) {
        if (FInterrupt != nullptr && FInterrupt->load()) {
            SendCancelRequest(FConn.get());
            GiveUp(InterruptedText());
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
        if (FInterrupt != nullptr)
            left = std::min(left, InterruptSlice);
        const int waitMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
            left.count(), 0, std::numeric_limits<int>::max()));
        if (waitMs > 0 && WaitForSocket(PQsocket(FConn.get()), write, waitMs))
            return;
        if (TClock::now() >= deadline)
            break;
    }
    SendCancelRequest(FConn.get());
    GiveUp(QCoreApplication::translate("TDbConnection",
                                       "The database server did not answer within %1 s; the "
                                       "statement was cancelled and the connection closed.")
               .arg(QString::number(FSettings.StatementTimeout.count() / 1000.0)));
}

TPgResult TDbConnection::ExecuteOnce(const TSend& send, std::function<void()>& AWhileWaiting) {
    const TClock::time_point deadline = TClock::now() + FSettings.StatementTimeout;
    PGconn* const conn = FConn.get();
    // Any failure on the way leaves a null result; the connection's state and message
    // then tell the caller what happened.
    if (send(conn) != 1)
        return TPgResult();
    for (int pending; (pending = PQflush(conn)) != 0;) {
        if (pending < 0)
            return TPgResult();
        WaitForServer(true, deadline);
        if (PQconsumeInput(conn) != 1)
            return TPgResult();
    }
    std::exception_ptr whileWaitingFailed;
    if (const std::function<void()> work = std::exchange(AWhileWaiting, {})) {
        try {
            work();
        } catch (...) {
            whileWaitingFailed = std::current_exception();
        }
    }
    // One statement gives one result; should more come, an error among them wins.
    // Each result is waited for under the deadline, the end of them too.
    TPgResult result;
    for (;;) {
        while (PQisBusy(conn)) {
            WaitForServer(false, deadline);
            if (PQconsumeInput(conn) != 1)
                break; // lost: PQgetResult reports it without waiting
        }
        PGresult* const next = PQgetResult(conn);
        if (next == nullptr)
            break;
        if (!result || PQresultStatus(result.get()) != PGRES_FATAL_ERROR)
            result.reset(next);
        else
            PQclear(next);
    }
    if (whileWaitingFailed)
        std::rethrow_exception(whileWaitingFailed);
    return result;
}

bool TDbConnection::Lost(const TPgResult& result) const noexcept {
    return (!result || PQresultStatus(result.get()) == PGRES_FATAL_ERROR) && ConnectionLost();
}

TPgResult TDbConnection::Checked(TPgResult result) {
    if (Lost(result))
        GiveUp(PgResultError(result.get(), FConn.get()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw EDatabaseError(PgResultError(result.get(), FConn.get()));
    return result;
}

TPgResult TDbConnection::Execute(const QByteArray& sql, const std::vector<TDbParamValue>& params,
                                 const std::function<void()>& AWhileWaiting) {
    if (!Connected())
        SetConnected(true);
    const std::vector<const char*> values = ValuePointers(params);
    const TSend send = [&](PGconn* conn) {
        return PQsendQueryParams(conn, sql.constData(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    };
    // Emptied once it has run, so that a repeat after a lost connection does not run it
    // again.
    std::function<void()> whileWaiting = AWhileWaiting;
    TPgResult result = ExecuteOnce(send, whileWaiting);
    if (Lost(result) && FLocalFailover) {
        Reconnect();
        result = ExecuteOnce(send, whileWaiting);
    }
    return Checked(std::move(result));
}

std::vector<TPgResult> TDbConnection::ExecuteAll(const std::vector<TDbStatement>& statements) {
    std::vector<TPgResult> results;
    if (statements.empty())
        return results;
    if (!Connected())
        SetConnected(true);
    const TClock::time_point deadline = TClock::now() + FSettings.StatementTimeout;
    PGconn* const conn = FConn.get();
    if (PQenterPipelineMode(conn) != 1)
        GiveUp(PgConnError(conn));
    // A sync after each statement ends its transaction: an error aborts that one alone.
    for (const TDbStatement& statement : statements) {
        const std::vector<const char*> values = ValuePointers(statement.Params);
        if (PQsendQueryParams(conn, statement.Sql.constData(), static_cast<int>(values.size()),
                              nullptr, values.data(), nullptr, nullptr, 0) != 1 ||
            PQpipelineSync(conn) != 1)
            GiveUp(PgConnError(conn));
    }
    for (int pending; (pending = PQflush(conn)) != 0;) {
        if (pending < 0)
            GiveUp(PgConnError(conn));
        WaitForServer(true, deadline);
        if (PQconsumeInput(conn) != 1)
            GiveUp(PgConnError(conn));
    }
    // Each statement's results end with a null, its sync follows; an error among them wins.
    while (results.size() < statements.size()) {
        TPgResult result;
        for (;;) {
            while (PQisBusy(conn)) {
                WaitForServer(false, deadline);
                if (PQconsumeInput(conn) != 1)
                    GiveUp(PgConnError(conn));
            }
            PGresult* const next = PQgetResult(conn);
            if (ConnectionLost()) {
                const TPgResult lost(next);
                GiveUp(PgResultError(lost.get(), conn));
            }
            if (next == nullptr)
                continue;
            if (PQresultStatus(next) == PGRES_PIPELINE_SYNC) {
                PQclear(next);
                break;
            }
            if (!result || PQresultStatus(result.get()) != PGRES_FATAL_ERROR)
                result.reset(next);
            else
                PQclear(next);
        }
        results.push_back(std::move(result));
    }
    if (PQexitPipelineMode(conn) != 1)
        GiveUp(PgConnError(conn));
    return results;
}

TPgResult TDbConnection::ExecutePrepared(const QByteArray& name, const QByteArray& sql,
                                         const std::vector<TDbParamValue>& params) {
    if (!Connected())
        SetConnected(true);
    const std::vector<const char*> values = ValuePointers(params);
    std::function<void()> none;
    // Prepares the statement where it is not yet, then runs it.
    const auto run = [&]() -> TPgResult {
        if (!FPrepared.contains(name)) {
            TPgResult prepared = ExecuteOnce(
                [&](PGconn* conn) {
                    return PQsendPrepare(conn, name.constData(), sql.constData(), 0, nullptr);
                },
                none);
            if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                return prepared;
            FPrepared.insert(name);
        }
        return ExecuteOnce(
            [&](PGconn* conn) {
                return PQsendQueryPrepared(conn, name.constData(), static_cast<int>(values.size()),
                                           values.data(), nullptr, nullptr, 0);
            },
            none);
    };
    TPgResult result = run();
    if (Lost(result) && FLocalFailover) {
        Reconnect();
        result = run();
    }
    return Checked(std::move(result));
}
