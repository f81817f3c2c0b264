#include "PgTestServer.h"

#include "LodvarSiteConfig.h"
#include "data/PgHandles.h"
#include "data/uDbConnection.h"
#include "platform/Exceptions.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment, handed unchanged to every child that posix_spawnp starts.
extern char** environ;

namespace {

constexpr char ServerHost[] = "127.0.0.1";
constexpr char SuperUser[] = "postgres";

[[noreturn]] void Fail(const QString& step, const QString& detail) {
    throw EDatabaseError(QStringLiteral("Test server: %1: %2").arg(step, detail));
}

// The effective uid decides two things: whether children run through runuser as postgres, and
// whether files are chowned to that user.
bool RunningAsRoot() {
    return geteuid() == 0;
}

QString FindBinDir() {
    // pg_config names the server binaries of the installed major version.
    QString fromPgConfig;
    // Only the first line of pg_config's output is read, and stderr is discarded, so a missing
    // pg_config just leaves fromPgConfig empty.
    if (FILE* pipe = popen("pg_config --bindir 2>/dev/null", "r")) {
        char line[4096] = {};
        if (fgets(line, sizeof line, pipe) != nullptr)
            fromPgConfig = QString::fromLocal8Bit(line).trimmed();
        pclose(pipe);
    }
    // The pg_config answer is tried before the fixed path, and a folder counts only when it holds
    // initdb.
    for (const QString& dir : {fromPgConfig, QStringLiteral("/usr/lib/postgresql/15/bin")})
        if (!dir.isEmpty() && QFile::exists(dir + QStringLiteral("/initdb")))
            return dir;
    Fail(QStringLiteral("initdb"), QStringLiteral("no PostgreSQL server binaries found"));
}

// A port that was free a moment ago on 127.0.0.1.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail(QStringLiteral("port"), QString::fromLocal8Bit(strerror(errno)));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding port 0 makes the kernel pick a free port, which getsockname reads back. The socket
    // is closed before returning, so another process may take the port before the server binds it;
    // the callers retry for that.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    if (port == 0)
        Fail(QStringLiteral("port"), QStringLiteral("no free port on 127.0.0.1"));
    return port;
}

// Spawns argv (as the postgres user when root) with stdout and stderr appended to
// logPath and stdin from inputFd (or /dev/null when -1). Returns the child's pid.
pid_t Spawn(QStringList argv, bool asPostgres, const QString& logPath, int inputFd = -1) {
    // When running as root, "runuser -u postgres --" is put in front, so argv.first() and the
    // spawn error then name runuser.
    if (asPostgres && RunningAsRoot())
        argv = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                           QString::fromLatin1(SuperUser), QStringLiteral("--")} +
               argv;
    // storage owns the 8-bit copies and args points into them, so storage must stay alive until
    // posix_spawnp returns.
    std::vector<QByteArray> storage;
    for (const QString& arg : argv)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& arg : storage)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = logPath.toLocal8Bit();
    // stdin is either the given descriptor (the watchdog's pipe) or /dev/null, so no child reads
    // the terminal of the test run.
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The log is opened in append mode so several steps can share one file, such as setup.log.
    // This open must come before the dup2 below, because stderr is copied from the new stdout.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The postgres user may not reach this process's working folder.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    pid_t pid = 0;
    // posix_spawnp searches PATH, so runuser, setsid and sh need no full path. It returns the
    // error number rather than setting errno, which is why rc goes to strerror.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Fail(argv.first(), QString::fromLocal8Bit(strerror(rc)));
    return pid;
}

// Retries on EINTR. Returns -1 when the wait fails or the child was ended by a signal; otherwise
// it returns the exit code, so callers test for 0.
int WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the last 2000 bytes of a log for an error message, or an empty string when the log
// cannot be opened.
QString Tail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    return QString::fromLocal8Bit(text.right(2000)).trimmed();
}

// Runs a command to the end. A non-zero exit fails with the program's file name and the tail of
// its log.
void Run(const QStringList& argv, bool asPostgres, const QString& logPath) {
    if (WaitExit(Spawn(argv, asPostgres, logPath)) != 0)
        Fail(QFileInfo(argv.first()).fileName(), Tail(logPath));
}

// Does nothing unless running as root. As root, it makes postgres the owner so the server
// processes, which run as that user, can use the path.
void GiveToPostgres(const QString& path) {
    if (!RunningAsRoot())
        return;
    const passwd* user = getpwnam(SuperUser);
    if (user == nullptr)
        Fail(QStringLiteral("setup"), QStringLiteral("no user \"postgres\" on this machine"));
    if (chown(path.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
        Fail(QStringLiteral("setup"), QString::fromLocal8Bit(strerror(errno)));
}

// A null result is treated as a fatal error. Any status other than command-ok or tuples-ok throws
// libpq's message. The owned result is returned so callers can read rows from it.
TPgResult Exec(PGconn* conn, const QString& sql) {
    TPgResult result(PQexec(conn, sql.toUtf8().constData()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw EDatabaseError(PgResultError(result.get(), conn));
    return result;
}

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("load"), QStringLiteral("cannot read ") + path);
    return QString::fromUtf8(file.readAll());
}

// Quotes text as an SQL string literal by the connection's rules, for statements such as CREATE
// ROLE that cannot take parameters. The libpq buffer is copied and then freed with PQfreemem.
QString Literal(PGconn* conn, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char* quoted = PQescapeLiteral(conn, utf8.constData(), static_cast<size_t>(utf8.size()));
    if (quoted == nullptr)
        throw EDatabaseError(PgConnError(conn));
    QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

// Quotes text as an identifier in double quotes, so a name like Reader keeps its case.
QString Identifier(PGconn* conn, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char* quoted = PQescapeIdentifier(conn, utf8.constData(), static_cast<size_t>(utf8.size()));
    if (quoted == nullptr)
        throw EDatabaseError(PgConnError(conn));
    QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

// The single server of the process. It is null until Instance() first succeeds, and null again
// after Shutdown.
std::unique_ptr<TPgTestServer> GServer;

// Stops the server after the last test of any program that links this library.
class TPgTestEnvironment : public testing::Environment {
public:
    void TearDown() override { TPgTestServer::Shutdown(); }
};
// Registration happens during static initialisation, so any test binary that links this file gets
// the teardown with no code of its own. gtest takes ownership of the environment object.
[[maybe_unused]] testing::Environment* const GEnvironment =
    testing::AddGlobalTestEnvironment(new TPgTestEnvironment);

} // namespace

struct TPgTestServer::TImpl {
    QString BinDir;
    QString Root; // temporary folder: data/, standby/, the password file, the logs, the socket
    int Port = 0;
    int StandbyPort = 0; // 0 until a standby is made
    // Two 64-bit random numbers in hexadecimal, up to 32 characters. The value goes to initdb
    // through the password file and into every superuser connection string.
    QByteArray SuperPassword;
    pid_t Watchdog = -1;
    int WatchdogPipe = -1; // write end; its closing lets the watchdog clean up

    TPgConn Connect(const QString& database) const { return ConnectTo(Port, database); }

    // Each call opens a new superuser connection over TCP, with connect_timeout capping a hang at
    // 10 seconds. Lowering client_min_messages to warning keeps notices out of the test output.
    TPgConn ConnectTo(int port, const QString& database) const {
        const QByteArray info =
            QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5 "
                           "connect_timeout=10")
                .arg(QString::fromLatin1(ServerHost))
                .arg(port)
                .arg(QString::fromLatin1(SuperUser), QString::fromLatin1(SuperPassword), database)
                .toUtf8();
        TPgConn conn(PQconnectdb(info.constData()));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw EDatabaseError(PgConnError(conn.get()));
        PQsetClientEncoding(conn.get(), "UTF8");
        Exec(conn.get(), QStringLiteral("SET client_min_messages = warning"));
        return conn;
    }

    // Starts the cluster of the folder (under Root) on the port; the exit code of pg_ctl.
    int StartCluster(const QString& folder, int port) const {
        // The socket folder is Root, so no system folder is needed. Turning off fsync, synchronous
        // commit and full-page writes gives up crash safety for speed on data that is thrown away
        // anyway.
        const QString options =
            QStringLiteral("-p %1 -c listen_addresses=%2 -c unix_socket_directories=%3 "
                           "-c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                           "-c max_connections=100 -c shared_buffers=32MB")
                .arg(port)
                .arg(QString::fromLatin1(ServerHost), Root);
        // With -w, pg_ctl waits up to 60 seconds for the server to accept connections, so exit
        // code 0 means it is ready. The server's own log goes to folder.log and pg_ctl's output to
        // setup.log.
        return WaitExit(Spawn({BinDir + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
                               Root + QLatin1Char('/') + folder, QStringLiteral("-l"),
                               Root + QLatin1Char('/') + folder + QStringLiteral(".log"),
                               QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                               QStringLiteral("-o"), options, QStringLiteral("start")},
                              true, Root + QStringLiteral("/setup.log")));
    }

    // Stops the cluster of the folder, when it runs, at once (fast shutdown).
    void StopCluster(const QString& folder) const {
        // Without a postmaster.pid, for example for a standby that was never made, nothing is
        // spawned at all.
        if (QFile::exists(Root + QLatin1Char('/') + folder + QStringLiteral("/postmaster.pid")))
            WaitExit(Spawn({BinDir + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
                            Root + QLatin1Char('/') + folder, QStringLiteral("-m"),
                            QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
                           true, QStringLiteral("/dev/null")));
    }
};

TPgTestServer::TPgTestServer() : FImpl(std::make_unique<TImpl>()) {}

TPgTestServer::~TPgTestServer() {
    // Stop is a no-op once the watchdog has been reaped, so destroying a stopped server is
    // harmless.
    Stop();
}

TPgTestServer& TPgTestServer::Instance() {
    if (!GServer) {
        // GServer is set only after Start returns. A Start that throws leaves GServer null, and
        // the local pointer's destructor runs Stop on whatever was set up.
        std::unique_ptr<TPgTestServer> server(new TPgTestServer);
        server->Start();
        GServer = std::move(server);
    }
    return *GServer;
}

// Only reports whether a server exists; unlike Instance() it never creates one.
bool TPgTestServer::IsRunning() {
    return GServer != nullptr;
}

void TPgTestServer::Shutdown() {
    GServer.reset();
}

void TPgTestServer::Start() {
    TImpl& d = *FImpl;
    d.BinDir = FindBinDir();

    // The postgres user must reach the folder, so a root process makes it in /tmp.
    const QString base = RunningAsRoot() ? QStringLiteral("/tmp") : QDir::tempPath();
    // mkdtemp replaces the XXXXXX with random characters and creates the folder with mode 0700, so
    // it must be handed to postgres next.
    QByteArray pattern = (base + QStringLiteral("/lodvar-pgtest-XXXXXX")).toLocal8Bit();
    if (mkdtemp(pattern.data()) == nullptr)
        Fail(QStringLiteral("setup"), QString::fromLocal8Bit(strerror(errno)));
    d.Root = QString::fromLocal8Bit(pattern);
    GiveToPostgres(d.Root);

    // The watchdog removes the folder (stopping the server first) as soon as the write
    // end of its pipe closes: at Stop(), or when this process dies in any way.
    int fds[2];
    // O_CLOEXEC keeps both ends out of other children. The read end reaches the watchdog only
    // through the dup2 onto its stdin.
    if (pipe2(fds, O_CLOEXEC) != 0)
        Fail(QStringLiteral("setup"), QString::fromLocal8Bit(strerror(errno)));
    // cat blocks until end-of-file on stdin. Then, for data and standby, the script reads the pid
    // from the first line of postmaster.pid, sends SIGQUIT, and polls up to 300 × 0.1 s = 30 s for
    // the process to end before removing the folder. "$1" is Root because "pgtest-watchdog" fills
    // $0.
    const QString script = QStringLiteral(
        "cat >/dev/null; for dir in \"$1/data\" \"$1/standby\"; do "
        "pid=$(head -n1 \"$dir/postmaster.pid\" 2>/dev/null); "
        "if [ -n \"$pid\" ]; then kill -QUIT \"$pid\" 2>/dev/null; i=0; "
        "while kill -0 \"$pid\" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; "
        "fi; done; rm -rf \"$1\"");
    // setsid starts the watchdog in a new session, apart from the test's terminal process group.
    d.Watchdog = Spawn({QStringLiteral("setsid"), QStringLiteral("sh"), QStringLiteral("-c"),
                        script, QStringLiteral("pgtest-watchdog"), d.Root},
                       false, QStringLiteral("/dev/null"), fds[0]);
    // Only this process then holds the write end, so end-of-file reaches the watchdog when Stop
    // closes it or when this process exits.
    close(fds[0]);
    d.WatchdogPipe = fds[1];

    d.SuperPassword = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                      QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QString pwFile = d.Root + QStringLiteral("/superuser.pw");
    {
        QFile file(pwFile);
        // The password is written followed by a newline into a file that initdb reads through
        // --pwfile.
        if (!file.open(QIODevice::WriteOnly) || file.write(d.SuperPassword + '\n') < 0)
            Fail(QStringLiteral("setup"), QStringLiteral("cannot write ") + pwFile);
    }
    GiveToPostgres(pwFile);

    const QString dataDir = d.Root + QStringLiteral("/data");
    const QString log = d.Root + QStringLiteral("/setup.log");
    // scram-sha-256 authentication means every connection must carry a password, which is why each
    // connection string here includes one. --no-sync skips flushing files to disk.
    Run({d.BinDir + QStringLiteral("/initdb"), QStringLiteral("-D"), dataDir, QStringLiteral("-U"),
         QString::fromLatin1(SuperUser), QStringLiteral("-A"), QStringLiteral("scram-sha-256"),
         QStringLiteral("--pwfile=") + pwFile, QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
        true, log);

    // The chosen port may be taken between the probe and the start; try a few.
    for (int attempt = 0;; ++attempt) {
        // Each of up to five attempts probes a fresh port. On the fifth failure, the tail of
        // data.log is reported.
        d.Port = FreePort();
        if (d.StartCluster(QStringLiteral("data"), d.Port) == 0)
            break;
        if (attempt == 4)
            Fail(QStringLiteral("pg_ctl start"), Tail(d.Root + QStringLiteral("/data.log")));
    }

    {
        // The block closes the admin connection before the files are loaded, since each load opens
        // its own connection.
        TPgConn admin = d.Connect(QStringLiteral("postgres"));
        Exec(admin.get(), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2")
                              .arg(LodvarUser(), Literal(admin.get(), LodvarPassword())));
        Exec(admin.get(), QStringLiteral("CREATE DATABASE %1").arg(Database()));
    }
    // The schema must be loaded before the fixtures, which fill its tables.
    ExecFileAsSuperuser(DbFile(QStringLiteral("schema.sql")));
    ExecFileAsSuperuser(QStringLiteral(LODVAR_TEST_FIXTURES));
}

void TPgTestServer::Stop() {
    TImpl& d = *FImpl;
    // A Watchdog below zero means Start never got that far or Stop already ran.
    if (d.Watchdog < 0)
        return;
    // Both clusters are stopped fast and waited for before the pipe closes, so the watchdog
    // normally finds no running server and only deletes the folder.
    d.StopCluster(QStringLiteral("standby"));
    d.StopCluster(QStringLiteral("data"));
    close(d.WatchdogPipe);
    // Reaping the watchdog means the folder is gone by the time Stop returns.
    WaitExit(d.Watchdog);
    d.Watchdog = -1;
    d.WatchdogPipe = -1;
}

int TPgTestServer::StartStandby() {
    TImpl& d = *FImpl;
    // A later call returns the existing port without taking another backup.
    if (d.StandbyPort != 0)
        return d.StandbyPort;
    // -R leaves the connection to the primary (with its password) in the standby's
    // settings, so it streams from it and follows it across a restart.
    Run({d.BinDir + QStringLiteral("/pg_basebackup"), QStringLiteral("-D"),
         d.Root + QStringLiteral("/standby"), QStringLiteral("-R"), QStringLiteral("-X"),
         QStringLiteral("stream"), QStringLiteral("-c"), QStringLiteral("fast"),
         QStringLiteral("-d"), QString::fromUtf8(SuperuserConnInfo(QStringLiteral("postgres")))},
        true, d.Root + QStringLiteral("/setup.log"));
    // Same retry as for the primary. StandbyPort stays 0 until a start succeeds, so a failed call
    // can be tried again.
    for (int attempt = 0;; ++attempt) {
        const int port = FreePort();
        if (d.StartCluster(QStringLiteral("standby"), port) == 0) {
            d.StandbyPort = port;
            break;
        }
        if (attempt == 4)
            Fail(QStringLiteral("standby start"), Tail(d.Root + QStringLiteral("/standby.log")));
    }
    return d.StandbyPort;
}

int TPgTestServer::StandbyPort() const {
    return FImpl->StandbyPort;
}

// A fast stop of the primary alone. The folder and port are kept, so StartPrimary can bring it
// back.
void TPgTestServer::StopPrimary() {
    FImpl->StopCluster(QStringLiteral("data"));
}

void TPgTestServer::StartPrimary() {
    // Restarts on the same Port, so connection details handed out earlier stay valid.
    if (FImpl->StartCluster(QStringLiteral("data"), FImpl->Port) != 0)
        Fail(QStringLiteral("pg_ctl start"), Tail(FImpl->Root + QStringLiteral("/data.log")));
}

// Needs a running standby. It reads the primary's current WAL insert position, then polls the
// standby every 20 ms until its replay position is at least that, failing after 30 seconds.
void TPgTestServer::WaitForStandby() const {
    const QString written =
        QueryValueAsSuperuser(QStringLiteral("SELECT pg_current_wal_insert_lsn()"));
    const TPgConn standby = FImpl->ConnectTo(FImpl->StandbyPort, Database());
    const QString replayed =
        QStringLiteral("SELECT pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(written);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each pass runs the query again and reads the single boolean as "t" or "f". The result is
    // freed at the end of the full expression.
    while (QString::fromUtf8(PQgetvalue(Exec(standby.get(), replayed).get(), 0, 0)) !=
           QStringLiteral("t")) {
        if (std::chrono::steady_clock::now() > end)
            Fail(QStringLiteral("standby"), QStringLiteral("did not catch up with the primary"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

QString TPgTestServer::Host() const {
    return QString::fromLatin1(ServerHost);
}
QString TPgTestServer::Folder() const {
    return FImpl->Root;
}
int TPgTestServer::Port() const {
    return FImpl->Port;
}
QString TPgTestServer::Database() const {
    return QStringLiteral("lodvar");
}
QString TPgTestServer::LodvarUser() const {
    return QStringLiteral("lodvar");
}
QString TPgTestServer::LodvarPassword() const {
    // The password comes from the site configuration, so the test role matches what the program
    // expects.
    return QString::fromUtf8(SiteConfig::DbPassword);
}

// Fills the program's connection object with the non-superuser role and the test database.
void TPgTestServer::PointAt(TDbConnection& cnn) const {
    cnn.SetServer(Host());
    cnn.SetPortNumber(Port());
    cnn.SetDatabase(Database());
    cnn.SetUsername(LodvarUser());
    cnn.SetPassword(LodvarPassword());
}

QByteArray TPgTestServer::LodvarConnInfo(const QString& database) const {
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
        .arg(Host())
        .arg(Port())
        .arg(LodvarUser(), LodvarPassword(), database)
        .toUtf8();
}

// Also used as the -d string of pg_basebackup when a standby is made.
QByteArray TPgTestServer::SuperuserConnInfo(const QString& database) const {
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
        .arg(Host())
        .arg(Port())
        .arg(QString::fromLatin1(SuperUser), QString::fromLatin1(FImpl->SuperPassword), database)
        .toUtf8();
}

void TPgTestServer::ExecAsSuperuser(const QString& sql, const QString& database) const {
    TPgConn conn = FImpl->Connect(database);
    Exec(conn.get(), sql);
}

// Returns the first column of the first row as text, or empty when there are no rows or no
// columns.
QString TPgTestServer::QueryValueAsSuperuser(const QString& sql, const QString& database) const {
    TPgConn conn = FImpl->Connect(database);
    TPgResult result = Exec(conn.get(), sql);
    if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0)
        return {};
    return QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
}

// Rewraps any database error so the message names the file that failed to load.
void TPgTestServer::ExecFileAsSuperuser(const QString& path, const QString& database) const {
    try {
        ExecAsSuperuser(ReadText(path), database);
    } catch (const EDatabaseError& e) {
        Fail(QStringLiteral("load ") + path, e.Message());
    }
}

// Can be called again with the same name. Counting rows in pg_roles picks ALTER for a known role
// and CREATE otherwise, so a repeated call only sets the new password before granting
// lodvar_reader.
void TPgTestServer::CreateReaderRole(const QString& name, const QString& password) const {
    TPgConn conn = FImpl->Connect(Database());
    const QString role = Identifier(conn.get(), name);
    const QString exists = QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1")
                               .arg(Literal(conn.get(), name));
    const bool known =
        QString::fromUtf8(PQgetvalue(Exec(conn.get(), exists).get(), 0, 0)) != QStringLiteral("0");
    Exec(conn.get(), QStringLiteral("%1 ROLE %2 LOGIN PASSWORD %3")
                         .arg(known ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), role,
                              Literal(conn.get(), password)));
    Exec(conn.get(), QStringLiteral("GRANT lodvar_reader TO %1").arg(role));
}

void TPgTestServer::TerminateBackend(int pid) const {
    // The timeout makes the call wait until the backend has really gone.
    const QString done =
        QueryValueAsSuperuser(QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid));
    // pg_terminate_backend returns "t" only when the backend ended within the 10000 ms timeout.
    if (done != QStringLiteral("t"))
        Fail(QStringLiteral("terminate"), QStringLiteral("backend %1 did not end").arg(pid));
}

// Counts superuser client sessions other than the one asking, and polls every 20 ms for up to 10
// seconds. Each poll opens a new connection, which pg_backend_pid excludes from the count.
void TPgTestServer::WaitForSuperuserSessionsToEnd() const {
    const QString others =
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'postgres' AND "
                       "backend_type = 'client backend' AND pid <> pg_backend_pid()");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QueryValueAsSuperuser(others) != QStringLiteral("0")) {
        if (std::chrono::steady_clock::now() > end)
            Fail(QStringLiteral("sessions"), QStringLiteral("other sessions did not end"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TPgTestServer::ReloadFixtures() const {
    // RESTART IDENTITY resets the tables' sequences, so reloaded fixtures get the same generated
    // ids as the first load.
    ExecAsSuperuser(QStringLiteral("TRUNCATE kavex.central_users, lodvar.lodset, lodvar.comset, "
                                   "lodvar.arms, lodvar.units RESTART IDENTITY"));
    ExecFileAsSuperuser(QStringLiteral(LODVAR_TEST_FIXTURES));
}

// Builds a path under the compiled-in database folder, e.g. DbFile("schema.sql") for the schema
// loaded by Start.
QString TPgTestServer::DbFile(const QString& name) {
    return QStringLiteral(LODVAR_DB_DIR) + QLatin1Char('/') + name;
}
